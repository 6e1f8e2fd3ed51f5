/*
 * Compares paths by the file they reach.
 */
#include "cli/same_file.h"

#include <sys/stat.h>

namespace vantelo::cli {

bool namesSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  // Inode numbers can repeat across devices; a failed stat gives false.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vantelo::cli
