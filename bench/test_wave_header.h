#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

// The 44-byte header of the benchmarks' files: 16-bit PCM stereo at
// 44.1 kHz, a fmt chunk and a data chunk of dataBytes.
namespace vantelo::bench {

inline void writeStereoHeader(std::FILE* f, std::uint32_t dataBytes) {
  auto le32 = [](unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto le16 = [](unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
  };
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  le32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  le32(h + 16, 16);
  le16(h + 20, 1);
  le16(h + 22, 2);
  le32(h + 24, 44100);
  le32(h + 28, 44100 * 4);
  le16(h + 32, 4);
  le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  le32(h + 40, dataBytes);
  std::fwrite(h, 1, sizeof h, f);
}

}  // namespace vantelo::bench
