#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/click.h"
#include "support/reference_engine.h"
#include "support/wave_fixture.h"

namespace vantelo::test {

inline constexpr std::size_t kBlock = 65536;

// Quiet noise with a spike every few hundred samples: every block has
// clicks to repair, so a block written wrongly or twice shows in its bytes.
inline std::vector<std::int16_t> noiseWithClicks(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-300, 300);
  std::uniform_int_distribution<int> spike(-32768, 32767);
  std::vector<std::int16_t> x(n);
  for (auto& s : x) s = static_cast<std::int16_t>(noise(rng));
  for (std::size_t i = 97; i < n; i += 389) x[i] = static_cast<std::int16_t>(spike(rng));
  return x;
}

// What a removal that runs to its end writes: the header copy, then the
// samples as the plain whole-stream engine repairs them.
inline std::vector<std::uint8_t> completeOutput(const WaveBuilder& wave, const std::vector<std::int16_t>& samples,
                                                Sensitivity sensitivity = Sensitivity::Mid) {
  std::vector<std::uint8_t> out = wave.headerCopy();
  const auto repaired = sampleBytes(referenceRemove(samples, thresholdsFor(sensitivity)).repaired);
  out.insert(out.end(), repaired.begin(), repaired.end());
  return out;
}

inline std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& bytes, std::size_t n) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

// What a removal that ends after writing n bytes leaves: those bytes, with
// a header that states what they hold.
inline std::vector<std::uint8_t> partialOutput(const std::vector<std::uint8_t>& complete, std::size_t n) {
  return withTrueSizes(prefix(complete, n));
}

// Everything in a folder, by relative path: each file's bytes, and what
// kind of thing each other entry is (links are not followed).
using FolderState = std::map<std::string, std::string>;

inline FolderState folderState(const std::string& folder) {
  namespace fs = std::filesystem;
  FolderState state;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    const fs::file_status st = entry.symlink_status();
    if (fs::is_symlink(st)) {
      state[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(st)) {
      state[name] = "folder";
    } else if (fs::is_regular_file(st)) {
      const auto bytes = readFileBytes(entry.path().string());
      state[name] = "file " + std::string(bytes.begin(), bytes.end());
    } else {
      state[name] = "other";
    }
  }
  return state;
}

// The names whose entries differ between two states, so that a failure
// names what changed without printing whole files.
inline std::vector<std::string> differingEntries(const FolderState& a, const FolderState& b) {
  std::vector<std::string> names;
  for (const auto& [name, what] : a) {
    auto other = b.find(name);
    if (other == b.end() || other->second != what) names.push_back(name);
  }
  for (const auto& [name, what] : b) {
    if (!a.contains(name)) names.push_back(name);
  }
  return names;
}

inline std::string fileState(const std::vector<std::uint8_t>& bytes) {
  return "file " + std::string(bytes.begin(), bytes.end());
}

}  // namespace vantelo::test
