// Feeds arbitrary bytes to the header reader as a whole file, by both of its
// rules, and checks what it accepts against a plain statement of each: the
// fixed 20-byte header, the first chunk taken as fmt (of at most 64 KiB),
// the data id searched for in 4-byte steps within 512 bytes; or a walk of
// the chunk list with the fmt chunk found by its id before the data. Either
// way the data lies wholly within the file, and a refusal says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "wave/wave_header.h"

namespace {

using vantelo::HeaderLayout;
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
  if (fmtSize < 16 || fmtSize > 65536 || 20 + fmtSize > size) return 0;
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

// By the chunk walk: where the fmt chunk's header and the samples begin, or
// {0, 0} when the file is refused.
struct Walked {
  std::int64_t fmtAt = 0;
  std::int64_t dataOffset = 0;
};

Walked expectedWalk(const std::uint8_t* data, std::int64_t size) {
  if (size < 20) return {};
  if (!sameIdIgnoringCase(data, "RIFF") || !sameIdIgnoringCase(data + 8, "WAVE")) return {};
  std::int64_t fmtAt = 0;
  for (std::int64_t pos = 12; pos + 8 <= size;) {
    const std::int64_t chunkSize = le32(data + pos + 4);
    if (sameIdIgnoringCase(data + pos, "DATA")) {
      if (fmtAt == 0 || pos + 8 + chunkSize > size) return {};
      return {fmtAt, pos + 8};
    }
    if (fmtAt == 0 && sameIdIgnoringCase(data + pos, "FMT ")) {
      if (chunkSize < 16 || chunkSize > 65536 || chunkSize % 2 == 1 || pos + 8 + chunkSize > size) return {};
      const std::uint8_t* fmt = data + pos + 8;
      if (le16(fmt + 14) != 16 || le16(fmt) != 1 || le16(fmt + 2) != 2) return {};
      fmtAt = pos;
    }
    pos += 8 + chunkSize + (chunkSize & 1);
  }
  return {};
}

// Runs the reader by one rule and checks its verdict and every field it fills.
void check(const std::uint8_t* data, std::size_t size, HeaderLayout layout) {
  vantelo::MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  WaveInfo info;
  std::string reason;
  const bool accepted = vantelo::parseWaveHeader(source, info, layout, &reason);
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  std::int64_t fmtAt = 12;
  std::int64_t dataOffset = 0;
  if (layout == HeaderLayout::Searched) {
    dataOffset = expectedDataOffset(data, fileSize);
  } else {
    const Walked walked = expectedWalk(data, fileSize);
    fmtAt = walked.fmtAt;
    dataOffset = walked.dataOffset;
  }
  require(accepted == (dataOffset != 0), "accepted a file the rule refuses, or refused one it accepts");
  require(accepted == reason.empty(), "a refusal without a reason, or a reason for an accepted file");
  require(reason.find('\n') == std::string::npos, "a reason of more than one line");
  if (!accepted) return;

  const std::uint32_t fmtSize = info.fmtSize();
  require(info.fileSize == fileSize, "fileSize is not the length of the file");
  require(info.dataOffset == dataOffset, "the data chunk was found elsewhere");
  require(info.fmtBody.size() == fmtSize, "fmtBody does not hold fmtSize bytes");
  require(std::memcmp(info.headerBytes.data(), data, 12) == 0, "headerBytes do not start with the RIFF header");
  require(std::memcmp(info.headerBytes.data() + 12, data + fmtAt, 8) == 0, "headerBytes do not end with fmt's header");
  require(std::memcmp(info.fmtBody.data(), data + fmtAt + 8, fmtSize) == 0, "fmtBody is not the fmt chunk body");
  require(std::memcmp(info.dataHeader.data(), data + dataOffset - 8, 8) == 0, "dataHeader is not as stored");
  require(info.dataSize == le32(data + dataOffset - 4), "dataSize is not the stored size");
  require(std::int64_t{info.dataOffset} + info.dataSize <= info.fileSize, "the data runs past the end of the file");
  require(info.bytesPerSample == 2 && info.channels == 2, "not 16-bit stereo");
  require(info.sampleCount == static_cast<std::int32_t>(info.dataSize / 2), "sampleCount is not dataSize / 2");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(data, size, HeaderLayout::Searched);
  check(data, size, HeaderLayout::AnyChunks);
  return 0;
}
