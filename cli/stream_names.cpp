#include "cli/stream_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "cli/file_identity.h"

namespace vantelo::cli {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool leadsToStandardOutput(const std::string& path) {
  struct stat out {};
  struct stat named {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return sameFile(out, named) && !S_ISCHR(named.st_mode);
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
  // would mix the two lists in it; a character device (/dev/null) keeps
  // nothing to mix.
  struct stat clicks {};
  if (::stat(options.clicks->c_str(), &clicks) == 0 && S_ISCHR(clicks.st_mode)) return "";
  const bool same = *options.clicks == *options.labels || namesSameFile(*options.clicks, *options.labels);
  return same ? "--clicks and --labels name the same file" : "";
}

}  // namespace vantelo::cli
