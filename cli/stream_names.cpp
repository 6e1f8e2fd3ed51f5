#include "cli/stream_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace vantelo::cli {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool leadsToStandardOutput(const std::string& path) {
  struct stat out {};
  struct stat named {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return sameFile(out, named) && !S_ISCHR(named.st_mode);
}

// The folder a path's last name lies in, and that name.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether two paths name one file: by the file when both exist, else by the
// folder and the name in it (./list.txt and list.txt before either exists).
bool sameEntry(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  const bool aExists = ::stat(a.c_str(), &sa) == 0;
  const bool bExists = ::stat(b.c_str(), &sb) == 0;
  if (aExists || bExists) return aExists && bExists && sameFile(sa, sb);
  const auto [folderA, nameA] = folderAndName(a);
  const auto [folderB, nameB] = folderAndName(b);
  return nameA == nameB && ::stat(folderA.c_str(), &sa) == 0 && ::stat(folderB.c_str(), &sb) == 0 &&
         sameFile(sa, sb);
}

void nameByIdentity(std::optional<std::string>& list) {
  if (list && *list != kStandardStream && leadsToStandardOutput(*list)) list.emplace(kStandardStream);
}

}  // namespace

void nameStandardOutputByIdentity(Options& options) {
  nameByIdentity(options.clicks);
  nameByIdentity(options.labels);
}

std::string outputNameConflict(const Options& options) {
  if (std::string conflict = standardOutputConflict(options); !conflict.empty()) return conflict;
  if (!options.clicks || !options.labels) return "";
  // Two standard outputs are the conflict above; two names of one file
  // would mix the two lists in it.
  // would mix the two lists in it; a character device (/dev/null) keeps
  // nothing to mix.
  struct stat clicks {};
  if (::stat(options.clicks->c_str(), &clicks) == 0 && S_ISCHR(clicks.st_mode)) return "";
  const bool same = *options.clicks == *options.labels || sameEntry(*options.clicks, *options.labels);
  return same ? "--clicks and --labels name the same file" : "";
}

}  // namespace vantelo::cli
