#pragma once

#include <string>

namespace vantelo {

// The process's current directory as the system spells it; empty when the
// system cannot tell (it was removed, or its path is too long).
[[nodiscard]] std::string currentDirectory();

}  // namespace vantelo
