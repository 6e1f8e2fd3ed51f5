// Writes the two files of bench/clicks.sh, 16-bit stereo at 44.1 kHz of
// pink noise at about -20 dBFS:
//   vantelo-make-click-wave OUTPUT MEGABYTES clean|dense [SEED]
// clean: no clicks; dense: a click of 24000 every 100 samples (every 50
// frames, in a channel chosen at random), the load of a long click list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/test_wave_header.h"

namespace {


std::int16_t clip(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

constexpr int kFramesBetweenClicks = 50;
constexpr int kClickSize = 24000;

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc >= 4 ? argv[3] : "";
  if (kind != "clean" && kind != "dense") {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES clean|dense [SEED]\n", argv[0]);
    return 2;
  }
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(std::atof(argv[2]) * 1e6) & ~3u;
  std::mt19937_64 rng(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  std::normal_distribution<double> gauss(0.0, 1.0);

  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  vantelo::bench::writeStereoHeader(f, dataBytes);

  // Paul Kellet's economy pink filter, per channel.
  double pink[2][3] = {};
  std::vector<std::int16_t> block(1 << 16);
  int untilClick = kFramesBetweenClicks;
  for (std::uint64_t frames = dataBytes / 4; frames > 0;) {
    const std::size_t n = std::min<std::uint64_t>(frames, block.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        const double w = gauss(rng);
        double* b = pink[c];
        b[0] = 0.99765 * b[0] + w * 0.0990460;
        b[1] = 0.96300 * b[1] + w * 0.2965164;
        b[2] = 0.57000 * b[2] + w * 1.0526913;
        block[2 * i + static_cast<std::size_t>(c)] = clip((b[0] + b[1] + b[2] + w * 0.1848) * 1500.0);
      }
      if (kind == "dense" && --untilClick == 0) {
        const int sign = (rng() & 1) != 0 ? 1 : -1;
        block[2 * i + (rng() & 1)] = clip(sign * kClickSize);
        untilClick = kFramesBetweenClicks;
      }
    }
    std::fwrite(block.data(), sizeof(std::int16_t), 2 * n, f);
    frames -= n;
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
