/*
 * Reads folders for the list boxes and does the path work around that: plain absolute forms,
 * chains of parent folders and mask matching. Both listings share one directory walk, which
 * filters by a test passed in and then sorts. A failure of the folder itself is thrown as IoError,
 * while an entry that fails only drops out.
 */
#include "ui/file_system.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vantelo {
namespace fs = std::filesystem;
namespace {

// Changes A to Z alone, so the bytes of UTF-8 characters beyond ASCII pass through as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Name order of the lists: ASCII letters without regard to case, ties by bytes.
bool lessByName(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool isHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// Every entry of folder whose status passes keep, by name, in name order.
template <class Keep>
std::vector<std::string> listFolder(const std::string& folder, Keep keep) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) throw IoError(ec.value(), folder);
  std::vector<std::string> names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (isHidden(name)) continue;
    std::error_code statusError;
    // Follows links, as opening the entry would; an entry that cannot be
    // looked at (a dangling link) is left out.
    const fs::file_status status = it->status(statusError);
    if (!statusError && keep(status, name)) names.push_back(name);
  }
  // A failed increment turns the iterator into the end one, so the loop stops as if finished; only
  // ec tells a cut-off listing from a whole one.
  if (ec) throw IoError(ec.value(), folder);
  std::sort(names.begin(), names.end(), lessByName);
  return names;
}

}  // namespace

IoError::IoError(int error, std::string folder)
    : std::runtime_error("I/O エラー (" + std::to_string(error) + ")"), error_(error), folder_(std::move(folder)) {}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string plainFolder(const std::string& path) {
  fs::path p(path);
  if (p.is_relative()) {
    std::error_code ec;
    p = fs::current_path(ec) / p;
    if (ec) throw IoError(ec.value());
  }
  // Works on the text alone, without following links: "/a/x/../b/." becomes "/a/b/", and the loop
  // then drops the last "/".
  std::string plain = p.lexically_normal().native();
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return plain;
}

std::vector<std::string> foldersDownTo(const std::string& folder) {
  std::vector<std::string> chain{"/"};
  // The search starts at 1 to pass over the root's own "/". For "/a/b" it stops at 2 and adds
  // "/a"; the folder itself follows after the loop.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    chain.push_back(folder.substr(0, slash));
  }
  if (folder != "/") chain.push_back(folder);
  return chain;
}

bool matchesMask(const std::string& name, const std::string& mask) {
  // Greedy glob with a single backtrack point, enough for "*" runs.
  std::size_t n = 0, m = 0, starMask = std::string::npos, starName = 0;
  // On a mismatch the last "*" takes one more byte and matching resumes behind it. With name "aab"
  // and mask "*ab", the "b" fails against the second "a", so n and m both go back to 1, and "ab"
  // then matches to the end.
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || lowerAscii(mask[m]) == lowerAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::vector<std::string> subfolderNames(const std::string& folder) {
  return listFolder(folder, [](const fs::file_status& s, const std::string&) { return fs::is_directory(s); });
}

std::vector<std::string> fileNames(const std::string& folder, const std::string& mask) {
  return listFolder(folder, [&mask](const fs::file_status& s, const std::string& name) {
    return fs::is_regular_file(s) && matchesMask(name, mask);
  });
}

}  // namespace vantelo
