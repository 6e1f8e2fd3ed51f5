// The quality benchmark's measures of one repair: per width band, how many
// clicks it touched and fixed and what is left of them; how many samples it
// changed where there was no click; and the whole file's signal-to-noise
// ratio against the clean excerpt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/quality/events.h"

namespace vantelo::quality {

// Samples this close to an event (before or after, same channel) count as
// the event's for "changed outside": a repair that reaches a few samples
// past a click's edge is taking the edge, not touching clean music.
inline constexpr int kOutsidePad = 4;

// A fix leaves at most a tenth of the damage's energy (10 dB below it).
inline constexpr double kFixedResidualShare = 0.1;

struct BandScore {
  std::int64_t events = 0, detected = 0, fixed = 0;
  // Over the events' own samples: the clean signal, clean minus damaged,
  // clean minus repaired.
  double cleanEnergy = 0, damageEnergy = 0, residualEnergy = 0;
  BandScore& operator+=(const BandScore& o);
};

struct FileScore {
  std::array<BandScore, kBands> bands{};
  std::int64_t changedOutside = 0, outsideSamples = 0, samples = 0;
  double cleanEnergy = 0, damagedError = 0, repairedError = 0;  // whole file
  FileScore& operator+=(const FileScore& o);
};

// Scores a repair; the three signals are interleaved stereo of one length
// (else false, with the reason in error).
[[nodiscard]] bool scoreRepair(const std::vector<std::int16_t>& clean, const std::vector<std::int16_t>& damaged,
                               const std::vector<std::int16_t>& repaired, const std::vector<Event>& events,
                               FileScore& score, std::string& error);

// 10 log10(signal / noise); +inf when there is no noise.
double decibels(double signal, double noise);

}  // namespace vantelo::quality
