// A damage event of the quality benchmark and its truth file: one line per
// event, so that the scorer knows exactly which samples each click covers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::quality {

// Widths in samples of the four bands the benchmark reports.
inline constexpr int kBands = 4;
inline constexpr std::array<int, kBands> kBandLow{1, 2, 9, 41};
inline constexpr std::array<int, kBands> kBandHigh{1, 8, 40, 200};
inline constexpr std::array<std::string_view, kBands> kBandNames{"1", "2-8", "9-40", "41-200"};

enum class Shape { Impulse, Burst, Ringing, Pop };
inline constexpr std::array<std::string_view, 4> kShapeNames{"impulse", "burst", "ringing", "pop"};

inline constexpr unsigned kLeft = 1, kRight = 2;

struct Event {
  std::int64_t start = 0;  // first frame
  int width = 1;           // frames
  unsigned channels = kLeft | kRight;
  int band = 0;            // index into kBandNames
  Shape shape = Shape::Impulse;
  double amplitude = 0;    // peak, as a fraction of full scale
  std::int64_t end() const { return start + width; }
};

// The band a width falls in, or -1 outside every band.
int bandOfWidth(int width);

// Truth files: a comment line of column names, then one event a line:
// start, width, channels (L, R or LR), band, shape, amplitude.
[[nodiscard]] bool writeTruth(const std::string& path, const std::vector<Event>& events, std::string& error);
[[nodiscard]] bool readTruth(const std::string& path, std::vector<Event>& events, std::string& error);

}  // namespace vantelo::quality
