#include "wave/wave_header.h"

#include <algorithm>
#include <cstring>

namespace vantelo {
namespace {

std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Compares four bytes with an upper-case id, ignoring the case of ASCII letters.
bool idEquals(const std::uint8_t* p, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) {
    std::uint8_t c = p[i];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c != static_cast<std::uint8_t>(id[i])) return false;
  }
  return true;
}

// A read that delivers fewer bytes than asked refuses the header: the tests
// must never look at bytes that the file did not supply.
bool readExactly(ByteSource& source, std::int64_t offset, std::span<std::uint8_t> out) {
  return source.readAt(offset, out) == static_cast<std::int64_t>(out.size());
}

constexpr std::uint32_t kMinFmtSize = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kStereo = 2;
constexpr std::uint16_t kBitsPerSample = 16;

}  // namespace

std::int64_t MemoryByteSource::readAt(std::int64_t offset, std::span<std::uint8_t> out) {
  if (offset < 0) return -1;
  if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
  std::size_t n = std::min(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return static_cast<std::int64_t>(n);
}

bool parseWaveHeader(ByteSource& source, WaveInfo& info) {
  const std::int64_t fileSize = source.size();
  // The sizes of WaveInfo are 32-bit: a file of 2 GiB or more is refused.
  if (fileSize < 0 || fileSize >= kMaxWaveFileSize) return false;

  if (!readExactly(source, 0, info.headerBytes)) return false;
  // The first 4 bytes should be the RIFF id and bytes 8 to 11 the WAVE id.
  if (!idEquals(&info.headerBytes[0], "RIFF")) return false;
  if (!idEquals(&info.headerBytes[8], "WAVE")) return false;

  // The chunk after the WAVE id is taken as the fmt chunk, whatever its id.
  // Its body must hold at least the 16 bytes of the PCM fields, and lie
  // within the file, before we make room for it.
  const std::uint32_t fmtSize = info.fmtSize();
  if (fmtSize < kMinFmtSize || fmtSize > fileSize - 20) return false;
  info.fmtBody.assign(fmtSize, 0);
  if (!readExactly(source, 20, info.fmtBody)) return false;

  const std::uint8_t* fmt = info.fmtBody.data();
  const std::uint16_t bits = le16(fmt + 14);
  const std::uint16_t formatTag = le16(fmt + 0);
  const std::uint16_t channels = le16(fmt + 2);
  if (bits != kBitsPerSample || formatTag != kFormatPcm || channels != kStereo) return false;

  // The data chunk's id is searched for in 4-byte steps, within the first
  // 512 bytes after the fmt body and before the end of the file.
  const std::int64_t bodyEnd = 20 + std::int64_t{fmtSize};
  const std::int64_t limit = std::min(fileSize - bodyEnd, kDataSearchWindow);
  std::int64_t found = -1;
  for (std::int64_t off = 0; off < limit; off += 4) {
    if (!readExactly(source, bodyEnd + off, info.dataHeader)) return false;
    if (idEquals(&info.dataHeader[0], "DATA")) {
      found = off;
      break;
    }
  }
  if (found < 0) return false;

  // The samples must lie wholly within the file; the sum is formed without
  // 32-bit wrap-around.
  const std::int64_t dataOffset = bodyEnd + 8 + found;
  const std::uint32_t dataSize = le32(&info.dataHeader[4]);
  if (dataOffset + std::int64_t{dataSize} > fileSize) return false;

  info.bytesPerSample = bits / 8;
  info.channels = channels;
  info.fileSize = static_cast<std::int32_t>(fileSize);
  info.dataOffset = static_cast<std::int32_t>(dataOffset);
  info.dataSize = dataSize;
  info.sampleCount = static_cast<std::int32_t>(dataSize / static_cast<std::uint32_t>(info.bytesPerSample));
  return true;
}

}  // namespace vantelo
