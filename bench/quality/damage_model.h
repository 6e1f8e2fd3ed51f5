// The benchmark's model of record damage: clicks as a switched additive
// process. Events arrive per width band as Poisson processes; while one is
// on, a shaped pulse is added to the clean signal in one channel or both,
// and the sum saturates to 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/quality/events.h"
#include "bench/quality/wav16.h"

namespace vantelo::quality {

struct Profile {
  std::array<double, kBands> eventsPerSecond{};
  double minAmplitude = 0.05, maxAmplitude = 1.0;  // fractions of full scale, log-uniform
  // Odds of burst, ringing and pop for widths above one sample (a one-sample
  // event is always an impulse).
  std::array<std::array<double, 3>, kBands> shapeOdds{};
  double bothChannels = 0.5;  // the rest falls on left or right alone, evenly
};

// "clicks" (about 4 + 4 + 2 + 1 events a second, 0.05-1.0 of full scale) or
// "crackle" (300 small ones a second, 0.005-0.05, mostly narrow).
std::optional<Profile> profileNamed(const std::string& name);

// Events keep clear of the file's first and last kEdgeFrames, and of each
// other by kGuardFrames, so that every damaged sample belongs to one event.
inline constexpr std::int64_t kEdgeFrames = 4410;
inline constexpr std::int64_t kGuardFrames = 8;

// Plans the events of a file of `frames` frames at `rate`, and adds them to
// `wave` (which holds the clean signal), all from `seed`.
std::vector<Event> addDamage(StereoWave& wave, const Profile& profile, std::uint64_t seed);

// The pulse of one event, peak 1, `width` samples long.
std::vector<double> pulseShape(Shape shape, int width, double rate, std::uint64_t seed);

}  // namespace vantelo::quality
