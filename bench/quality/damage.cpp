// Adds seeded record damage to a clean excerpt for the quality benchmark and
// writes the truth of every event beside it. Usage:
//   vantelo-damage CLEAN.wav DAMAGED.wav TRUTH.tsv clicks|crackle SEED
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/quality/damage_model.h"

using namespace vantelo::quality;

int main(int argc, char** argv) {
  const std::optional<Profile> profile = argc == 6 ? profileNamed(argv[4]) : std::nullopt;
  if (!profile) {
    std::fprintf(stderr, "usage: %s CLEAN.wav DAMAGED.wav TRUTH.tsv clicks|crackle SEED\n", argv[0]);
    return 2;
  }
  StereoWave wave;
  std::string error;
  if (!readStereoWave(argv[1], wave, error)) {
    std::fprintf(stderr, "vantelo-damage: %s\n", error.c_str());
    return 1;
  }
  const std::vector<Event> events = addDamage(wave, *profile, std::strtoull(argv[5], nullptr, 10));
  if (!writeStereoWave(argv[2], wave, error) || !writeTruth(argv[3], events, error)) {
    std::fprintf(stderr, "vantelo-damage: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
