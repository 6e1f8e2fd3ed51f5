/*
 * Builds a JSON object as text: each field method first has the private name write the comma, key
 * and colon, then appends its value to the same body. The opening brace is there from the start
 * and the closing one is added to a copy, so fields come out in call order and a name given twice
 * appears twice. Keys and text values both go through jsonString, which walks the bytes and leaves
 * sequences starting at 0x80 or above to utf8Length.
 */
#include "cli/json_line.h"

#include <charconv>

namespace vantelo::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  std::size_t n = 0;
  std::uint32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  // The mask keeps the payload bits of the lead byte, 0x0F for n = 3. The bytes E2 82 AC thus give
  // 2, then 0x82, then 0x20AC.
  std::uint32_t code = b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string jsonString(std::string_view value) {
  std::string out = "\"";
  while (!value.empty()) {
    const unsigned char c = static_cast<unsigned char>(value[0]);
    std::size_t used = 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = utf8Length(value); n > 0) {
      out.append(value.substr(0, n));
      used = n;
    } else {
      out += "\\udc";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    value.remove_prefix(used);
  }
  return out + "\"";
}

void JsonLine::name(std::string_view name) {
  // Until the first field the body is the brace alone, one character, and needs no comma.
  if (body_.size() > 1) body_ += ',';
  body_ += jsonString(name);
  body_ += ':';
}

JsonLine& JsonLine::text(std::string_view name, std::string_view value) {
  this->name(name);
  body_ += jsonString(value);
  return *this;
}

JsonLine& JsonLine::textOrNull(std::string_view name, const std::optional<std::string>& value) {
  if (!value) {
    this->name(name);
    body_ += "null";
    return *this;
  }
  return text(name, *value);
}

JsonLine& JsonLine::number(std::string_view name, std::int64_t value) {
  return number(name, std::optional<std::int64_t>(value));
}

JsonLine& JsonLine::number(std::string_view name, std::optional<std::int64_t> value) {
  this->name(name);
  if (!value) {
    body_ += "null";
    return *this;
  }
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and its error code is not looked at.
  char buffer[24];
  body_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *value).ptr);
  return *this;
}

JsonLine& JsonLine::number(std::string_view name, std::optional<double> value, int decimals) {
  this->name(name);
  if (!value) {
    body_ += "null";
    return *this;
  }
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, decimals);
  body_.append(buffer, r.ec == std::errc() ? r.ptr : buffer);
  return *this;
}

}  // namespace vantelo::cli
