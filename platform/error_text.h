#pragma once

#include <string>

namespace vantelo {

// Reasons of this program's own for failures that no system call reports.
// They travel where a system error number would (errno, a message's error),
// so they lie far above the system's numbers.
inline constexpr int kErrorFileShrank = 0x10001;   // the input ended before its header's data did
inline constexpr int kErrorNamesInput = 0x10002;   // the file system takes the output's name for the input's

// The system's text for an error number, in the locale's language; for the
// reasons above, this program's own words.
[[nodiscard]] std::string systemErrorText(int error);

}  // namespace vantelo
