#include "cli/quoted_name.h"

#include <cstddef>

namespace vantelo::cli {
namespace {

// C0 controls and DEL, and the C1 controls as UTF-8 writes them (U+0080 to
// U+009F, which some terminals obey as well): the bytes from at that make
// a control, or 0.
std::size_t controlAt(const std::string& s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c == 0xc2 && at + 1 < s.size()) {
    const auto next = static_cast<unsigned char>(s[at + 1]);
    if (next >= 0x80 && next <= 0x9f) return 2;
  }
  return 0;
}

void escapeByte(std::string& out, unsigned char c) {
  static constexpr const char* kLetters = "abtnvfr";  // \a (7) to \r (13)
  out += '\\';
  if (c >= 7 && c <= 13) {
    out += kLetters[c - 7];
    return;
  }
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string quotedName(const std::string& name) {
  bool hasControl = false;
  for (std::size_t i = 0; i < name.size() && !hasControl; ++i) hasControl = controlAt(name, i) > 0;
  if (!hasControl) return name;

  // Plain bytes go between '...', controls into $'...', and a quote stands
  // alone as \'.
  enum class Open { None, Quote, Escapes } open = Open::Quote;
  std::string out = "'";
  for (std::size_t i = 0; i < name.size();) {
    if (const std::size_t n = controlAt(name, i)) {
      if (open != Open::Escapes) out += open == Open::Quote ? "'$'" : "$'";
      open = Open::Escapes;
      for (std::size_t k = 0; k < n; ++k) escapeByte(out, static_cast<unsigned char>(name[i + k]));
      i += n;
      continue;
    }
    if (name[i] == '\'') {
      if (open != Open::None) out += '\'';
      out += "\\'";
      open = Open::None;
    } else {
      // Closes $'...' and opens '...', or opens '...'.
      if (open == Open::Escapes) out += "''";
      if (open == Open::None) out += '\'';
      open = Open::Quote;
      out += name[i];
    }
    ++i;
  }
  if (open != Open::None) out += '\'';
  return out;
}

}  // namespace vantelo::cli
