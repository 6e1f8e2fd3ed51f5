/*
 * Reads one line as a single flat JSON object and gives its fields by name, or nothing when the
 * line departs from the accepted form. One index moves forward through the text: object() drives
 * the loop over the fields, string() and value() consume from where it stands, and a failure at
 * any depth ends the parse. Values are null, strings or numbers; nested objects, arrays and
 * booleans are refused.
 */
#include "cli/json_reader.h"

#include <cctype>
#include <cstdint>

namespace vantelo::test {
namespace {

class Parser {
public:
  explicit Parser(const std::string& s) : s_(s) {}

  std::optional<std::map<std::string, JsonValue>> object() {
    std::map<std::string, JsonValue> fields;
    if (!take('{')) return std::nullopt;
    space();
    if (take('}')) return end(fields);
    for (;;) {
      space();
      auto name = string();
      space();
      // A repeated name is refused, so a later field cannot silently replace an earlier one.
      if (!name || !take(':') || fields.count(*name)) return std::nullopt;
      space();
      auto v = value();
      if (!v) return std::nullopt;
      fields[*name] = *v;
      space();
      if (take('}')) return end(fields);
      if (!take(',')) return std::nullopt;
    }
  }

private:
  std::optional<std::map<std::string, JsonValue>> end(std::map<std::string, JsonValue>& fields) {
    space();
    // Text after the closing brace fails the parse, even a line break, since space() skips blanks
    // and tabs alone.
    if (i_ != s_.size()) return std::nullopt;
    return fields;
  }
  bool take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  std::optional<JsonValue> value() {
    // At the end of the text compare() sees an empty piece and does not match; the index never
    // passes the size, so it cannot throw.
    if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
      return JsonValue{};
    }
    if (i_ < s_.size() && s_[i_] == '"') {
      auto t = string();
      if (!t) return std::nullopt;
      return JsonValue{JsonValue::Kind::String, *t};
    }
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?
    const std::size_t start = i_;
    take('-');
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return std::nullopt;
    // A leading zero stands alone: of "012" the "0" is taken, then object() finds "1" where a
    // comma or brace must be.
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    if (take('.')) {
      if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return std::nullopt;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // The number stays as written, so "1.50" keeps its last zero.
    return JsonValue{JsonValue::Kind::Number, s_.substr(start, i_ - start)};
  }
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return out;
      if (c < 0x20) return std::nullopt;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return std::nullopt;
          const std::uint32_t code = static_cast<std::uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
          i_ += 4;
          if (code >= 0xDC80 && code <= 0xDCFF) {
            out += static_cast<char>(code & 0xFF);
          } else if (code < 0x80) {
            out += static_cast<char>(code);
          } else {
            return std::nullopt;  // not written by the program
          }
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<std::map<std::string, JsonValue>> parseJsonObject(const std::string& line) { return Parser(line).object(); }

}  // namespace vantelo::test
