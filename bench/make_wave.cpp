// Writes a 16-bit stereo test file for the benchmarks: one of the contents
// of bench/signals.h, with clicks; or, for bench/clicks.sh, pink noise
// without clicks (clean) or with a click of 24000 every 50 frames, 100
// samples (dense), the load of a long click list. Usage:
//   vantelo-make-wave OUTPUT MEGABYTES pink|white|loud|music|speech|clean|dense [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/quality/wav16.h"
#include "bench/signals.h"

namespace {

using namespace vantelo::bench;

// The 44-byte header: 16-bit PCM stereo at 44.1 kHz, a fmt chunk and a data
// chunk of dataBytes.
void writeStereoHeader(std::FILE* f, std::uint32_t dataBytes) {
  unsigned char h[44];
  vantelo::quality::stereoHeader(h, 44100, dataBytes);
  std::fwrite(h, 1, sizeof h, f);
}

struct Content {
  Signal signal;
  ClickPlan clicks;
};

std::optional<Content> contentNamed(const std::string& name) {
  if (name == "clean") return Content{Signal::Pink, kNoClicks};
  if (name == "dense") return Content{Signal::Pink, ClickPlan{50, 50, 24000, 24000}};
  if (const std::optional<Signal> signal = signalNamed(name)) return Content{*signal, ClickPlan{}};
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Content> content = argc >= 4 ? contentNamed(argv[3]) : std::nullopt;
  if (!content) {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES pink|white|loud|music|speech|clean|dense [SEED]\n", argv[0]);
    return 2;
  }
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(std::atof(argv[2]) * 1e6) & ~3u;
  SignalMaker maker(content->signal, argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1, content->clicks);

  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  writeStereoHeader(f, dataBytes);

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
