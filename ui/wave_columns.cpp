/*
 * Reduces one channel of a stereo stretch to a low and a high per pixel column.
 */
#include "ui/wave_columns.h"

#include <algorithm>

namespace vantelo {

std::vector<WaveColumn> waveColumns(std::span<const std::int16_t> interleaved, int channel, int columns) {
  const std::size_t frames = interleaved.size() / 2;
  if (columns <= 0 || frames <= static_cast<std::size_t>(columns)) return {};
  const auto n = static_cast<std::size_t>(columns);
  std::vector<WaveColumn> out(n);
  for (std::size_t c = 0; c < n; ++c) {
    // With more frames than columns, each column holds at least one frame, so reading its first is
    // in range: 10 frames over 4 columns start at 0, 2, 5 and 7.
    const std::size_t first = c * frames / n;
    const std::size_t end = (c + 1) * frames / n;
    std::int16_t low = interleaved[2 * first + static_cast<std::size_t>(channel)];
    std::int16_t high = low;
    for (std::size_t f = first + 1; f < end; ++f) {
      const std::int16_t v = interleaved[2 * f + static_cast<std::size_t>(channel)];
      low = std::min(low, v);
      high = std::max(high, v);
    }
    out[c] = {low, high};
  }
  return out;
}

}  // namespace vantelo
