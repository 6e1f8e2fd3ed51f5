#pragma once

#include <string>

namespace vantelo::cli {

// Whether a and b name one existing file, under any names (hard or symbolic
// links, other spellings of the path).
[[nodiscard]] bool namesSameFile(const std::string& a, const std::string& b);

}  // namespace vantelo::cli
