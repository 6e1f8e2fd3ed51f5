#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "wave/wave_info.h"

namespace vantelo {

// Where the header reader gets its bytes: an open file, or memory for tests
// and fuzzing.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Total length in bytes, or -1 when it cannot be told.
  virtual std::int64_t size() = 0;
  // Copies up to out.size() bytes from offset; returns the count delivered,
  // or -1 on an error (errno then tells which).
  virtual std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) = 0;
  // Asked every few hundred chunks while the chunk list is walked (a file of
  // millions of tiny chunks takes seconds): true ends the walk, refused.
  virtual bool stopRequested() { return false; }
};

class MemoryByteSource final : public ByteSource {
public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) override;

private:
  std::span<const std::uint8_t> bytes_;
};

// Files of this length or more do not fit the 32-bit sizes of WaveInfo.
inline constexpr std::int64_t kMaxWaveFileSize = std::int64_t{1} << 31;
// The data chunk's id is searched for within this many bytes after the fmt body.
inline constexpr std::int64_t kDataSearchWindow = 512;
// The largest fmt body read. Real ones hold 16 to 40 bytes; the bound keeps
// a hostile size from making memory grow with the file.
inline constexpr std::uint32_t kMaxFmtSize = 65536;

// Which files the reader accepts.
enum class HeaderLayout {
  // The passes' own rule: a fixed 20-byte header, the next chunk taken as
  // the fmt chunk, the data id searched for in 4-byte steps within 512 bytes
  // after the fmt body. It does not walk the chunk list.
  Searched,
  // A walk of the RIFF chunk list: any number and order of chunks (odd-sized
  // ones padded) before the data chunk, the fmt chunk found by its id before
  // it.
  AnyChunks,
};

// Reads and validates a RIFF/WAVE header of a 16-bit PCM stereo file and
// fills info. False refuses the file; info is then not to be used, and
// *reason (when given) holds one line saying what was found, such as
// "24-bit samples (16-bit needed)". Reads only header bytes, and memory stays
// bounded whatever the sizes in the file say.
[[nodiscard]] bool parseWaveHeader(ByteSource& source, WaveInfo& info, HeaderLayout layout = HeaderLayout::Searched,
                                   std::string* reason = nullptr);

// The sample rate an accepted header's fmt body states (not examined by the
// reader; may be 0).
[[nodiscard]] std::uint32_t sampleRateOf(const WaveInfo& info);

}  // namespace vantelo
