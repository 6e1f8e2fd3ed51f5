#include "engine/click_scan.h"

namespace vantelo {

std::ptrdiff_t findClick(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  for (std::ptrdiff_t k = from; k < to; ++k) {
    if (isClick(x, k, 2, t)) return k;
  }
  return to;
}

}  // namespace vantelo
