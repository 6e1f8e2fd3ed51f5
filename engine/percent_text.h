#pragma once

#include <cstdint>
#include <string>

namespace vantelo {

// The progress percentage of position against maximum as the window and the
// command line show it, e.g. "12.3%": the quotient position × 100 ÷ maximum
// in single precision, one decimal, a half rounding up, no grouping, and
// decimalSeparator between the digits. maximum must not be 0.
[[nodiscard]] std::string percentText(std::int32_t position, std::int32_t maximum, const std::string& decimalSeparator);

// The decimal separator of the current C locale (LC_NUMERIC); "." when it has none.
[[nodiscard]] std::string localeDecimalSeparator();

}  // namespace vantelo
