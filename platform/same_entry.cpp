#include "platform/same_entry.h"

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#include <wctype.h>

#include "platform/folder_listing.h"

namespace vantelo {
namespace {

// The Unicode case mapping, whatever the program's own locale is; null
// where the system has no C.UTF-8, and then only ASCII letters fold.
locale_t unicodeCase() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// The next character of s from i as a code point, i moved past it; a byte
// that starts no valid UTF-8 character stands for itself, outside Unicode,
// so that only whole characters ever fold.
char32_t nextCharacter(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  bool valid = length > 0 && i + static_cast<std::size_t>(length) <= s.size();
  for (int k = 1; valid && k < length; ++k) {
    valid = (byte(i + static_cast<std::size_t>(k)) & 0xC0) == 0x80;
    c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
  }
  if (!valid) {
    ++i;
    return 0x110000 + lead;
  }
  i += static_cast<std::size_t>(length);
  return c;
}

// A name in capitals, as file systems that ignore case compare names.
std::u32string folded(std::string_view name) {
  std::u32string out;
  for (std::size_t i = 0; i < name.size();) {
    const char32_t c = nextCharacter(name, i);
    if (c >= 0x110000) {
      out += c;
    } else if (const locale_t locale = unicodeCase()) {
      out += static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), locale));
    } else {
      out += c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
    }
  }
  return out;
}

// The names of an absolute path, without its leading "/".
std::vector<std::string> pathNames(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string::npos ? path.size() : slash;
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// Whether a listing of folder holds an entry of exactly that name. A folder
// that cannot be listed is taken to hold it, so that its spellings count as
// two entries: no refusal on a guess.
bool listed(const std::string& folder, const std::string& name) {
  FolderListing listing(folder);
  if (!listing.isOpen()) return true;
  while (const char* entry = listing.next()) {
    if (name == entry) return true;
  }
  return false;
}

}  // namespace

bool sameEntryOtherSpelling(const std::string& path, const std::string& other) {
  struct stat a {};
  struct stat b {};
  if (::stat(path.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev != b.st_dev) return false;
  const auto realA = realPath(path);
  const auto realB = realPath(other);
  if (!realA || !realB || *realA == *realB) return false;
  const std::vector<std::string> namesA = pathNames(*realA);
  const std::vector<std::string> namesB = pathNames(*realB);
  if (namesA.size() != namesB.size()) return false;
  // Both spellings resolve, so where they part, a folder that keeps case
  // holds both names as two entries; a folder that ignores case holds one
  // entry under one spelling, and a listing shows at most one of them.
  std::string folderA = "/";
  std::string folderB = "/";
  for (std::size_t i = 0; i < namesA.size(); ++i) {
    if (namesA[i] != namesB[i]) {
      if (folded(namesA[i]) != folded(namesB[i])) return false;
      if (listed(folderA, namesA[i]) && listed(folderB, namesB[i])) return false;
    }
    folderA += namesA[i] + "/";
    folderB += namesB[i] + "/";
  }
  return true;
}

}  // namespace vantelo
