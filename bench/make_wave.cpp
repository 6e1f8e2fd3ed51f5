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

namespace {

void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putLe16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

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
