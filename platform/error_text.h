#pragma once

#include <string>

namespace vantelo {

// The system's text for an error number, in the locale's language.
[[nodiscard]] std::string systemErrorText(int error);

}  // namespace vantelo
