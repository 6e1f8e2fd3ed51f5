#pragma once

// What the tests of the command line share: a folder of fixture waves, the
// form of its messages, and readers of what it writes.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo::test {

// A test with a temporary folder to put fixture waves in.
class CliFixture : public ::testing::Test {
protected:
  std::string writeWave(const std::string& name, const std::vector<std::int16_t>& samples) {
    const std::string path = dir.file(name);
    writeFileBytes(path, WaveBuilder().samples(samples).build());
    return path;
  }
  // A message about path on standard error, as the program writes it.
  static std::string said(const std::string& path, const std::string& text) {
    return "vantelo-cli: " + path + ": " + text + "\n";
  }
  TempDir dir;
};

// The pieces of s between the separators by.
inline std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

// The samples of a wave file with a plain 44-byte header.
inline std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& file) {
  std::vector<std::int16_t> s((file.size() - 44) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(file[44 + 2 * i] | file[44 + 2 * i + 1] << 8);
  }
  return s;
}

// Seconds of a frame at 44100 Hz as the lists write them, worked out here
// in floating point.
inline std::string seconds(std::int64_t frame) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(frame) / 44100.0,
                               std::chars_format::fixed, 6);
  return std::string(buffer, r.ptr);
}

}  // namespace vantelo::test
