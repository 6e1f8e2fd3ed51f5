#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/click.h"

namespace vantelo::test {

struct ReferenceResult {
  std::vector<std::int16_t> repaired;
  std::int32_t count = 0;
  std::vector<std::size_t> clickIndexes;
};

// The click test written out plainly over the whole stream at once: 40
// samples of zero history in front, a next neighbour of 0 behind the last
// two samples, every sample tested in order and repaired in place. The
// streaming pass must agree with it byte for byte, whatever its blocks.
inline ReferenceResult referenceRemove(const std::vector<std::int16_t>& samples, ClickThresholds t) {
  std::vector<std::int32_t> x(40, 0);
  for (std::int16_t s : samples) x.push_back(s);
  x.push_back(0);
  x.push_back(0);
  ReferenceResult r;
  for (std::size_t k = 40; k < 40 + samples.size(); ++k) {
    std::int32_t activity = 0;
    for (std::size_t m = k - 40; m < k - 2; m += 2) activity = std::max(activity, std::abs(x[m] - x[m + 2]));
    const std::int32_t threshold = t.base + 2 * activity;
    if (std::abs(x[k - 2] - x[k]) <= threshold) continue;
    if (std::abs(2 * x[k] - x[k - 2] - x[k + 2]) <= threshold * t.multiplier) continue;
    ++r.count;
    r.clickIndexes.push_back(k - 40);
    x[k] = x[k - 2] / 2 + x[k + 2] / 2;
  }
  r.repaired.assign(x.begin() + 40, x.end() - 2);
  return r;
}

}  // namespace vantelo::test
