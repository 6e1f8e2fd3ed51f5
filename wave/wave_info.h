#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vantelo {

// Description of a validated input file: where its samples begin, how many
// there are, and a byte-exact copy of the header parts that the removal pass
// writes in front of the repaired samples.
struct WaveInfo {
  // The first 20 bytes as read: RIFF id, RIFF size, WAVE id, id of the first
  // chunk and fmtSize.
  std::array<std::uint8_t, 20> headerBytes{};
  // The whole fmt chunk body, exactly fmtSize bytes as read.
  std::vector<std::uint8_t> fmtBody;
  // The data chunk header as found: its id in the stored case and its size.
  std::array<std::uint8_t, 8> dataHeader{};
  std::int32_t bytesPerSample = 0;
  std::int32_t channels = 0;
  // Single 16-bit values of both channels together, two per stereo frame.
  std::int32_t sampleCount = 0;
  std::int32_t fileSize = 0;
  std::int32_t dataOffset = 0;
  std::uint32_t dataSize = 0;

  // The length of the fmt chunk body, stored in the last four header bytes.
  [[nodiscard]] std::uint32_t fmtSize() const {
    return std::uint32_t{headerBytes[16]} | std::uint32_t{headerBytes[17]} << 8 |
           std::uint32_t{headerBytes[18]} << 16 | std::uint32_t{headerBytes[19]} << 24;
  }
};

}  // namespace vantelo
