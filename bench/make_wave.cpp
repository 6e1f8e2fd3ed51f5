// Writes a 16-bit stereo test file for the benchmarks: one of the contents
// of bench/signals.h, with clicks. Usage:
//   vantelo-make-wave OUTPUT MEGABYTES pink|white|loud|music|speech [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/signals.h"
#include "bench/test_wave_header.h"

int main(int argc, char** argv) {
  using namespace vantelo::bench;
  const std::optional<Signal> signal = argc >= 4 ? signalNamed(argv[3]) : std::nullopt;
  if (!signal) {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES pink|white|loud|music|speech [SEED]\n", argv[0]);
    return 2;
  }
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(std::atof(argv[2]) * 1e6) & ~3u;
  SignalMaker maker(*signal, argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);

  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  vantelo::bench::writeStereoHeader(f, dataBytes);

  std::vector<std::int16_t> block(1 << 16);
  for (std::uint64_t frames = dataBytes / 4; frames > 0;) {
    const std::size_t n = std::min<std::uint64_t>(frames, block.size() / 2);
    maker.fill(block.data(), n);
    std::fwrite(block.data(), sizeof(std::int16_t), 2 * n, f);
    frames -= n;
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
