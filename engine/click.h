#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace vantelo {

// The user's choice of how readily a sample counts as a click.
enum class Sensitivity { Low, Mid, High };

// Constants of the click test: a jump must exceed base + 2·M (M the recent
// movement of the channel) and the spike multiplier times that.
struct ClickThresholds {
  std::int32_t base = 0;
  std::int32_t multiplier = 0;
};

[[nodiscard]] ClickThresholds thresholdsFor(Sensitivity sensitivity);

// The test looks this far back: 20 same-channel samples before x[k].
inline constexpr std::ptrdiff_t kHistorySlots = 40;

// Window activity of x[k]: the largest |x[m] − x[m+C]| for m = k−40, k−38,
// …, k−4 (19 steps between the 20 same-channel samples before x[k]).
[[nodiscard]] inline std::int32_t windowActivity(const std::int16_t* x, std::ptrdiff_t k, int c) {
  std::int32_t m = 0;
  for (std::ptrdiff_t i = k - kHistorySlots; i < k - 2; i += 2) {
    const std::int32_t d = std::abs(std::int32_t{x[i]} - std::int32_t{x[i + c]});
    if (d > m) m = d;
  }
  return m;
}

// True when x[k] is a click: its jump from x[k−C] exceeds T = base + 2·M and
// its spike against the line through x[k−C] and x[k+C] exceeds T·multiplier.
// Needs k ≥ 40; reads x[k+C] only when the jump test passes. The plain,
// per-sample form of the test; the pass scans with the fast form in
// click_scan.h, which makes the same decisions.
[[nodiscard]] inline bool isClick(const std::int16_t* x, std::ptrdiff_t k, int c, ClickThresholds t) {
  const std::int32_t threshold = t.base + 2 * windowActivity(x, k, c);
  const std::int32_t prev = x[k - c];
  const std::int32_t cur = x[k];
  if (std::abs(prev - cur) <= threshold) return false;
  const std::int32_t spike = std::abs(2 * cur - prev - std::int32_t{x[k + c]});
  return spike > threshold * t.multiplier;
}

// Replaces x[k] by half(x[k−C]) + half(x[k+C]), each half rounded toward
// zero before the addition.
inline void repairClick(std::int16_t* x, std::ptrdiff_t k, int c) {
  x[k] = static_cast<std::int16_t>(std::int32_t{x[k - c]} / 2 + std::int32_t{x[k + c]} / 2);
}

}  // namespace vantelo
