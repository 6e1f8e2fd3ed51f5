#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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
  // or -1 on an error.
  virtual std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) = 0;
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

// Reads and validates a RIFF/WAVE header of a 16-bit PCM stereo file and
// fills info. False refuses the file; info is then not to be used. Reads a
// fixed 20-byte header, takes the next chunk as the fmt chunk and looks for
// the data chunk's id in 4-byte steps; it does not walk the chunk list.
[[nodiscard]] bool parseWaveHeader(ByteSource& source, WaveInfo& info);

}  // namespace vantelo
