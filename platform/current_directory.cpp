#include "platform/current_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace vantelo {

std::string currentDirectory() {
  // getcwd with a null buffer allocates as much room as the path needs.
  std::unique_ptr<char, decltype(&::free)> path(::getcwd(nullptr, 0), &::free);
  return path ? std::string(path.get()) : std::string();
}

}  // namespace vantelo
