// Feeds arbitrary bytes to the header reader as a whole file and checks what
// it accepts against a plain statement of the acceptance rule: the fixed
// 20-byte header, the first chunk taken as fmt, the data id searched for in
// 4-byte steps within 512 bytes, and the data lying wholly within the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "wave/wave_header.h"

namespace {

using vantelo::WaveInfo;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "header_fuzzer: %s\n", what);
    std::abort();
  }
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool sameIdIgnoringCase(const std::uint8_t* p, const char* id) {
  for (int i = 0; i < 4; ++i) {
    int c = p[i];
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c != id[i]) return false;
  }
  return true;
}

// Where the samples of an acceptable file begin, or 0 when it is refused.
// Reads that would run past the end of the file refuse it.
std::int64_t expectedDataOffset(const std::uint8_t* data, std::int64_t size) {
  if (size < 20) return 0;
  if (!sameIdIgnoringCase(data, "RIFF") || !sameIdIgnoringCase(data + 8, "WAVE")) return 0;
  const std::int64_t fmtSize = le32(data + 16);
  if (fmtSize < 16 || 20 + fmtSize > size) return 0;
  const std::uint8_t* fmt = data + 20;
  if (le16(fmt + 14) != 16 || le16(fmt) != 1 || le16(fmt + 2) != 2) return 0;
  const std::int64_t bodyEnd = 20 + fmtSize;
  std::int64_t window = size - bodyEnd;
  if (window > 512) window = 512;
  for (std::int64_t off = 0; off < window; off += 4) {
    const std::int64_t at = bodyEnd + off;
    if (at + 8 > size) return 0;
    if (sameIdIgnoringCase(data + at, "DATA")) {
      const std::int64_t dataOffset = at + 8;
      return dataOffset + std::int64_t{le32(data + at + 4)} <= size ? dataOffset : 0;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantelo::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  WaveInfo info;
  const bool accepted = vantelo::parseWaveHeader(source, info);
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  const std::int64_t dataOffset = expectedDataOffset(data, fileSize);
  require(accepted == (dataOffset != 0), "accepted a file the rule refuses, or refused one it accepts");
  if (!accepted) return 0;

  const std::uint32_t fmtSize = info.fmtSize();
  require(info.fileSize == fileSize, "fileSize is not the length of the file");
  require(info.dataOffset == dataOffset, "the data chunk was found elsewhere");
  require(info.fmtBody.size() == fmtSize, "fmtBody does not hold fmtSize bytes");
  require(std::memcmp(info.headerBytes.data(), data, 20) == 0, "headerBytes are not the first 20 bytes");
  require(std::memcmp(info.fmtBody.data(), data + 20, fmtSize) == 0, "fmtBody is not the fmt chunk body");
  require(std::memcmp(info.dataHeader.data(), data + dataOffset - 8, 8) == 0, "dataHeader is not as stored");
  require(info.dataSize == le32(data + dataOffset - 4), "dataSize is not the stored size");
  require(std::int64_t{info.dataOffset} + info.dataSize <= info.fileSize, "the data runs past the end of the file");
  require(info.bytesPerSample == 2 && info.channels == 2, "not 16-bit stereo");
  require(info.sampleCount == static_cast<std::int32_t>(info.dataSize / 2), "sampleCount is not dataSize / 2");
  return 0;
}
