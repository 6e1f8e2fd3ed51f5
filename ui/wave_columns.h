#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantelo {

// The lowest and highest sample of the frames one pixel column covers.
struct WaveColumn {
  std::int16_t low = 0;
  std::int16_t high = 0;
  friend bool operator==(const WaveColumn&, const WaveColumn&) = default;
};

// One channel (0 left, 1 right) of an interleaved stereo stretch drawn over
// `columns` pixel columns as an audio editor draws a zoomed-out wave: column
// c covers frames [c·n/columns, (c+1)·n/columns), and every frame falls in
// exactly one column, so a one-sample click shows however far out the view
// is. Empty when there are no more frames than columns: the view then draws
// each sample as a point joined by lines.
[[nodiscard]] std::vector<WaveColumn> waveColumns(std::span<const std::int16_t> interleaved, int channel, int columns);

}  // namespace vantelo
