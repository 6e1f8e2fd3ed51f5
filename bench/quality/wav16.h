// Whole 16-bit stereo WAV files in memory, for the quality benchmark's
// generator and scorer: its excerpts are seconds long, so reading them whole
// keeps both programs simple.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantelo::quality {

struct StereoWave {
  std::uint32_t rate = 44100;
  std::vector<std::int16_t> samples;  // interleaved left, right
  std::size_t frames() const { return samples.size() / 2; }
};

// Reads a PCM file of 16-bit stereo samples, walking its chunks; on failure
// returns false and says why in error.
[[nodiscard]] bool readStereoWave(const std::string& path, StereoWave& wave, std::string& error);

// Writes the samples behind a plain 44-byte header (fmt and data chunks only).
// The 44-byte header of a 16-bit PCM stereo file at rate, with a fmt chunk
// and a data chunk of dataBytes, written into h.
void stereoHeader(unsigned char* h, std::uint32_t rate, std::uint32_t dataBytes);

[[nodiscard]] bool writeStereoWave(const std::string& path, const StereoWave& wave, std::string& error);

}  // namespace vantelo::quality
