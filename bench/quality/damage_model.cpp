#include "bench/quality/damage_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace vantelo::quality {
namespace {

using Random = std::mt19937_64;

double uniform(Random& rng, double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); }
double logUniform(Random& rng, double low, double high) { return std::exp(uniform(rng, std::log(low), std::log(high))); }

int widthInBand(Random& rng, int band) {
  // Log-uniform over the band's integers: uniform in log over [low, high + 1).
  const int w = static_cast<int>(logUniform(rng, kBandLow[band], kBandHigh[band] + 1.0));
  return std::clamp(w, kBandLow[band], kBandHigh[band]);
}

Shape pickShape(Random& rng, const Profile& profile, int band, int width) {
  if (width == 1) return Shape::Impulse;
  const auto& odds = profile.shapeOdds[band];
  std::discrete_distribution<int> pick(odds.begin(), odds.end());
  return static_cast<Shape>(1 + pick(rng));
}

unsigned pickChannels(Random& rng, const Profile& profile) {
  if (uniform(rng, 0, 1) < profile.bothChannels) return kLeft | kRight;
  return uniform(rng, 0, 1) < 0.5 ? kLeft : kRight;
}

// Arrival times of all bands, merged in time order; an event that would touch
// an earlier one is dropped, which keeps the process switched (one event on
// at a time) at the cost of a fraction of a percent of the rate.
std::vector<Event> planEvents(Random& rng, const Profile& profile, std::int64_t frames, double rate) {
  std::vector<Event> planned;
  for (int band = 0; band < kBands; ++band) {
    if (profile.eventsPerSecond[band] <= 0) continue;
    std::exponential_distribution<double> gap(profile.eventsPerSecond[band] / rate);
    for (double t = kEdgeFrames + gap(rng); t < frames - kEdgeFrames - kBandHigh[band]; t += gap(rng)) {
      Event e;
      e.start = static_cast<std::int64_t>(t);
      e.band = band;
      e.width = widthInBand(rng, band);
      e.shape = pickShape(rng, profile, band, e.width);
      e.channels = pickChannels(rng, profile);
      e.amplitude = logUniform(rng, profile.minAmplitude, profile.maxAmplitude);
      planned.push_back(e);
    }
  }
  std::sort(planned.begin(), planned.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
  std::vector<Event> events;
  for (const Event& e : planned)
    if (events.empty() || e.start >= events.back().end() + kGuardFrames) events.push_back(e);
  return events;
}

void burst(std::vector<double>& p, Random& rng) {
  // A run of large random samples whose sign mostly persists, as a grain of
  // dust or a crack of the groove wall gives.
  double sign = uniform(rng, 0, 1) < 0.5 ? -1 : 1;
  for (double& v : p) {
    if (uniform(rng, 0, 1) < 0.3) sign = -sign;
    v = sign * uniform(rng, 0.3, 1.0);
  }
  p[std::uniform_int_distribution<std::size_t>(0, p.size() - 1)(rng)] = sign;
}

void ringing(std::vector<double>& p, Random& rng, double rate) {
  // The stylus's resonance struck by a grain: a damped oscillation of a few
  // kHz that has died to 1 % by the event's end.
  const double frequency = logUniform(rng, 2000, 10000);
  const double tau = p.size() / std::log(100.0);
  const double phase = uniform(rng, 0, 2 * std::numbers::pi);
  for (std::size_t k = 0; k < p.size(); ++k)
    p[k] = std::exp(-double(k) / tau) * std::cos(2 * std::numbers::pi * frequency * k / rate + phase);
}

void pop(std::vector<double>& p) {
  // A scratch: a fast one-sided rise, then a slow exponential tail, tapered
  // to zero over the last tenth so that the event ends where it says.
  const double n = static_cast<double>(p.size());
  const double rise = std::max(1.0, std::round(0.1 * n));
  const double tau = std::max(1.0, (n - rise) / 3);
  for (std::size_t k = 0; k < p.size(); ++k) {
    const double value = k < rise ? (k + 1) / rise : std::exp(-(k - rise) / tau);
    p[k] = value * std::min(1.0, (n - k) / std::max(1.0, 0.1 * n));
  }
}

}  // namespace

std::optional<Profile> profileNamed(const std::string& name) {
  Profile p;
  if (name == "clicks") {
    p.eventsPerSecond = {4, 4, 2, 1};
    p.shapeOdds = {{{1, 0, 0}, {0.5, 0.5, 0}, {0.3, 0.4, 0.3}, {0.2, 0.3, 0.5}}};
    return p;
  }
  if (name == "crackle") {
    p.eventsPerSecond = {150, 120, 30, 0};
    p.minAmplitude = 0.005;
    p.maxAmplitude = 0.05;
    p.shapeOdds = {{{1, 0, 0}, {0.6, 0.4, 0}, {0.5, 0.5, 0}, {0, 0, 1}}};
    return p;
  }
  return std::nullopt;
}

std::vector<double> pulseShape(Shape shape, int width, double rate, std::uint64_t seed) {
  Random rng(seed);
  std::vector<double> p(static_cast<std::size_t>(width), 1.0);
  if (shape == Shape::Impulse) std::fill(p.begin(), p.end(), uniform(rng, 0, 1) < 0.5 ? -1.0 : 1.0);
  if (shape == Shape::Burst) burst(p, rng);
  if (shape == Shape::Ringing) ringing(p, rng, rate);
  if (shape == Shape::Pop) pop(p);
  const double peak = std::max(1e-12, std::abs(*std::max_element(p.begin(), p.end(), [](double a, double b) {
    return std::abs(a) < std::abs(b);
  })));
  for (double& v : p) v /= peak;
  return p;
}

std::vector<Event> addDamage(StereoWave& wave, const Profile& profile, std::uint64_t seed) {
  Random rng(seed);
  const std::vector<Event> events = planEvents(rng, profile, static_cast<std::int64_t>(wave.frames()), wave.rate);
  for (const Event& e : events) {
    const double sign = uniform(rng, 0, 1) < 0.5 ? -1 : 1;
    const std::vector<double> p = pulseShape(e.shape, e.width, wave.rate, rng());
    // On both channels the second gets 0.5-1.0 of the first, mostly in phase.
    const double second = uniform(rng, 0.5, 1.0) * (uniform(rng, 0, 1) < 0.8 ? 1 : -1);
    for (int c = 0; c < 2; ++c) {
      if (!(e.channels & (1u << c))) continue;
      const double gain = sign * e.amplitude * 32767.0 * (c == 1 && e.channels == (kLeft | kRight) ? second : 1.0);
      for (int k = 0; k < e.width; ++k) {
        std::int16_t& s = wave.samples[2 * (e.start + k) + c];
        s = static_cast<std::int16_t>(std::clamp<long>(s + std::lround(gain * p[k]), -32768, 32767));
      }
    }
  }
  return events;
}

}  // namespace vantelo::quality
