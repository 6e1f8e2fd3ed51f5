#pragma once

#include <string>

namespace vantelo::cli {

// Whether two names stand for one file: the same file where both exist
// (under any name, links followed); where neither exists yet, the same name
// in the same folder, so that two outputs about to be made are told apart
// from one made twice.
[[nodiscard]] bool namesSameFile(const std::string& a, const std::string& b);

}  // namespace vantelo::cli
