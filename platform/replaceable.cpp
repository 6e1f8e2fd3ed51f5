/*
 * Judges a path from file metadata alone, without opening or creating anything; a lookup that
 * fails counts as yes.
 */
#include "platform/replaceable.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vantelo {
namespace {

// For "/a.wav" the slash is at 0, and cutting there would leave an empty path, so "/" is returned.
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool refuse(int error) {
  errno = error;
  return false;
}

}  // namespace

bool canTakeTheName(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return true;  // nothing there (or a dangling link): created anew
  if (S_ISDIR(target.st_mode)) return refuse(EISDIR);
  if (!S_ISREG(target.st_mode)) return refuse(EINVAL);
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return true;  // the open that follows tells why
  struct stat folder {};
  if (::stat(folderOf(real.get()).c_str(), &folder) != 0) return true;
  const uid_t me = ::geteuid();
  // In a root-owned sticky folder, user 1000 is refused a file of user 1001 but may replace its
  // own.
  if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && target.st_uid != me && folder.st_uid != me) return refuse(EPERM);
  return true;
}

}  // namespace vantelo
