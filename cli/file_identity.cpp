/*
 * Compares two paths by device and inode where the file system can answer, and by folder and last
 * name where neither file is there yet.
 */
#include "cli/file_identity.h"

#include <sys/stat.h>

namespace vantelo::cli {
namespace {

struct Name {
  std::string folder;
  std::string leaf;
};

Name split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // For "/a.wav" the slash is at 0 and the part before it is empty, so the root folder has to be
  // named outright.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool sameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool namesSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  const bool aExists = ::stat(a.c_str(), &sa) == 0;
  const bool bExists = ::stat(b.c_str(), &sb) == 0;
  // With only one of them present they cannot be one file, so the comparison of names below runs
  // only after both stat calls have failed.
  if (aExists || bExists) return aExists && bExists && sameNode(sa, sb);
  const Name na = split(a);
  const Name nb = split(b);
  if (na.leaf != nb.leaf) return false;
  struct stat fa {};
  struct stat fb {};
  if (::stat(na.folder.c_str(), &fa) == 0 && ::stat(nb.folder.c_str(), &fb) == 0) return sameNode(fa, fb);
  return na.folder == nb.folder;
}

}  // namespace vantelo::cli
