// Writes a 16-bit stereo test file for the benchmarks: noise of a chosen
// colour with injected clicks. Usage:
//   vantelo-make-wave OUTPUT MEGABYTES pink|white|loud|clean|dense [SEED]
// pink and white: moderate noise (about -20 dBFS) with a click every ~50 ms;
// loud: full-scale high-frequency content where most steps pass the first
// threshold at HIGH, the engine's worst case; clean: the pink noise without
// clicks; dense: the pink noise with a click every 100 samples, for the cost
// of listing clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putLe16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

std::int16_t clip(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES pink|white|loud|clean|dense [SEED]\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[3];
  const bool pinkNoise = kind == "pink" || kind == "clean" || kind == "dense";
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(std::atof(argv[2]) * 1e6) & ~3u;
  std::mt19937_64 rng(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_int_distribution<int> clickGap(1500, 3000);  // frames between clicks
  std::uniform_int_distribution<int> clickSize(6000, 30000);

  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  putLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe32(h + 16, 16);
  putLe16(h + 20, 1);
  putLe16(h + 22, 2);
  putLe32(h + 24, 44100);
  putLe32(h + 28, 44100 * 4);
  putLe16(h + 32, 4);
  putLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, dataBytes);
  std::fwrite(h, 1, sizeof h, f);

  // Paul Kellet's economy pink filter, per channel.
  double pink[2][3] = {};
  std::vector<std::int16_t> block(1 << 16);
  std::uint64_t frames = dataBytes / 4;
  int untilClick = clickGap(rng);
  double phase = 0.0;
  while (frames > 0) {
    const std::size_t n = std::min<std::uint64_t>(frames, block.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        double v;
        const double w = gauss(rng);
        if (pinkNoise) {
          double* b = pink[c];
          b[0] = 0.99765 * b[0] + w * 0.0990460;
          b[1] = 0.96300 * b[1] + w * 0.2965164;
          b[2] = 0.57000 * b[2] + w * 1.0526913;
          v = (b[0] + b[1] + b[2] + w * 0.1848) * 1500.0;
        } else if (kind == "white") {
          v = w * 2000.0;
        } else {
          // A loud tone near the Nyquist frequency with noise on top.
          v = 26000.0 * std::sin(phase + c) + w * 3000.0;
        }
        block[2 * i + static_cast<std::size_t>(c)] = clip(v);
      }
      phase += 2.9;
      if (kind != "clean" && --untilClick == 0) {
        const int sign = (rng() & 1) != 0 ? 1 : -1;
        block[2 * i + (rng() & 1)] = clip(sign * (kind == "dense" ? 24000 : clickSize(rng)));
        untilClick = kind == "dense" ? 50 : clickGap(rng);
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
