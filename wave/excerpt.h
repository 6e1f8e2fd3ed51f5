#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wave/wave_header.h"

namespace vantelo {

// A stretch of a wave file's frames, interleaved left and right.
struct Excerpt {
  std::int64_t firstFrame = 0;
  std::vector<std::int16_t> samples;
  std::uint32_t sampleRate = 0;
  std::int64_t fileFrames = 0;  // frames in the whole file
  [[nodiscard]] std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
};

enum class ExcerptStatus { Read, NotOpened, Refused, ReadFailed };

// Reads up to frameCount frames from firstFrame of a 16-bit stereo wave
// file that the header reader accepts under layout; the stretch is cut to
// the file. Opens the file read-only for the time of the call and changes
// nothing. For looking at and listening to a few seconds around a click:
// the whole stretch is held in memory.
[[nodiscard]] ExcerptStatus readExcerpt(const std::string& path, HeaderLayout layout, std::int64_t firstFrame,
                                        std::int64_t frameCount, Excerpt& out);

// A whole 16-bit stereo wave file of these samples at rate: a 44-byte header
// (fmt and data chunks) and the samples, little-endian.
[[nodiscard]] std::vector<std::uint8_t> stereoWaveBytes(std::span<const std::int16_t> samples, std::uint32_t rate);

}  // namespace vantelo
