/*
 * Compares a repair with the clean and damaged signals sample by sample. scoreRepair first checks
 * that the lengths agree and that the events end within the file, because the loops behind it
 * index without checking. Each event's sums then go to its width band, and a mask of the padded
 * events decides which samples count as outside. Results stay as sums and counts, so the +=
 * operators can pool events and files before a ratio is taken.
 */
#include "bench/quality/scoring.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantelo::quality {
namespace {

// Taking a double matters: two 16-bit samples can differ by 65535, whose square does not fit in a
// 32-bit int.
double square(double v) { return v * v; }

// One flag per sample (interleaved): inside some event, padded by kOutsidePad.
std::vector<bool> eventMask(std::size_t samples, const std::vector<Event>& events) {
  std::vector<bool> inside(samples, false);
  const auto frames = static_cast<std::int64_t>(samples / 2);
  for (const Event& e : events)
    for (int c = 0; c < 2; ++c) {
      // Bit 0 of channels is the left channel and bit 1 the right, matching the interleaved index
      // 2 * f + c.
      if (!(e.channels & (1u << c))) continue;
      for (std::int64_t f = std::max<std::int64_t>(0, e.start - kOutsidePad);
           f < std::min(frames, e.end() + kOutsidePad); ++f)
        inside[2 * f + c] = true;
    }
  return inside;
}

void scoreEvent(const Event& e, const std::vector<std::int16_t>& clean, const std::vector<std::int16_t>& damaged,
                const std::vector<std::int16_t>& repaired, BandScore& band) {
  BandScore one;
  bool changed = false;
  for (int c = 0; c < 2; ++c) {
    if (!(e.channels & (1u << c))) continue;
    for (std::int64_t f = e.start; f < e.end(); ++f) {
      const std::size_t i = 2 * f + c;
      one.cleanEnergy += square(clean[i]);
      one.damageEnergy += square(damaged[i] - clean[i]);
      one.residualEnergy += square(repaired[i] - clean[i]);
      // Counts as detected once a single sample differs from the damaged input, whether or not the
      // change helped.
      changed = changed || repaired[i] != damaged[i];
    }
  }
  one.events = 1;
  one.detected = changed ? 1 : 0;
  // With a damage energy of 1000, a residual of 100 is still a fix and 101 is not.
  one.fixed = one.residualEnergy <= kFixedResidualShare * one.damageEnergy ? 1 : 0;
  band += one;
}

}  // namespace

BandScore& BandScore::operator+=(const BandScore& o) {
  events += o.events;
  detected += o.detected;
  fixed += o.fixed;
  cleanEnergy += o.cleanEnergy;
  damageEnergy += o.damageEnergy;
  residualEnergy += o.residualEnergy;
  return *this;
}

FileScore& FileScore::operator+=(const FileScore& o) {
  for (int b = 0; b < kBands; ++b) bands[b] += o.bands[b];
  changedOutside += o.changedOutside;
  outsideSamples += o.outsideSamples;
  samples += o.samples;
  cleanEnergy += o.cleanEnergy;
  damagedError += o.damagedError;
  repairedError += o.repairedError;
  return *this;
}

double decibels(double signal, double noise) {
  if (noise <= 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(signal / noise);
}

bool scoreRepair(const std::vector<std::int16_t>& clean, const std::vector<std::int16_t>& damaged,
                 const std::vector<std::int16_t>& repaired, const std::vector<Event>& events, FileScore& score,
                 std::string& error) {
  if (damaged.size() != clean.size() || repaired.size() != clean.size()) {
    error = "the clean, damaged and repaired files differ in length (" + std::to_string(clean.size() / 2) + ", " +
            std::to_string(damaged.size() / 2) + ", " + std::to_string(repaired.size() / 2) + " frames)";
    return false;
  }
  for (const Event& e : events)
    if (e.end() > static_cast<std::int64_t>(clean.size() / 2)) {
      error = "an event at frame " + std::to_string(e.start) + " runs past the end of the file";
      return false;
    }
  // Cleared only after the checks, so a failed call leaves the caller's score as it was.
  score = FileScore{};
  for (const Event& e : events) scoreEvent(e, clean, damaged, repaired, score.bands[e.band]);
  const std::vector<bool> inside = eventMask(clean.size(), events);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    score.cleanEnergy += square(clean[i]);
    score.damagedError += square(damaged[i] - clean[i]);
    score.repairedError += square(repaired[i] - clean[i]);
    // The sums above cover the whole file; the counts below cover only samples outside the events.
    if (inside[i]) continue;
    ++score.outsideSamples;
    // Measured against the damaged input, not the clean one: out here even a change towards the
    // clean signal counts.
    score.changedOutside += repaired[i] != damaged[i] ? 1 : 0;
  }
  score.samples = static_cast<std::int64_t>(clean.size());
  return true;
}

}  // namespace vantelo::quality
