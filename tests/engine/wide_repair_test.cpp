// The wide repair: whatever the input and however it is cut into pieces,
// every sample outside the reported regions is the input's, the regions say
// exactly what changed, and the result is the same; the clicks of every
// shape are taken out of music, and music without clicks is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

#include "engine/wide_detector.h"
#include "engine/wide_repair.h"
#include "platform/task_thread.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define VANTELO_TEST_MXCSR 1
#endif

namespace vantelo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Interleaved stereo: a few partials with vibrato and some coloured noise,
// as music gives the models something to predict.
std::vector<std::int16_t> music(std::size_t frames, double level, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  double freq[4], phase[4], amp[4];
  for (int k = 0; k < 4; ++k) {
    freq[k] = 110.0 * std::pow(2.0, 4.0 * uni(rng)) / 44100.0;
    phase[k] = 2 * kPi * uni(rng);
    amp[k] = 0.5 + uni(rng);
  }
  std::vector<std::int16_t> x(2 * frames);
  double noise[2] = {0, 0};
  for (std::size_t t = 0; t < frames; ++t) {
    for (int c = 0; c < 2; ++c) {
      noise[c] = 0.97 * noise[c] + gauss(rng) * 0.03;
      double v = 0.5 * noise[c];
      for (int k = 0; k < 4; ++k) {
        v += amp[k] * 0.25 * std::sin(2 * kPi * freq[k] * static_cast<double>(t) * (1 + 0.002 * std::sin(t * 3e-4)) + phase[k] + c * 0.3);
      }
      x[2 * t + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(std::clamp(std::round(v * level), -32768.0, 32767.0));
    }
  }
  return x;
}

// The same with loud hiss, which sets the level of its prediction errors.
std::vector<std::int16_t> hissyMusic(std::size_t frames, std::uint32_t seed) {
  std::vector<std::int16_t> x = music(frames, 8000, seed);
  std::mt19937 rng(seed + 1);
  std::normal_distribution<double> hiss(0.0, 1000.0);
  for (auto& s : x) s = static_cast<std::int16_t>(std::clamp(std::round(s + hiss(rng)), -32768.0, 32767.0));
  return x;
}

enum class Shape { Spike, Burst, Damped, SlowPop, RisingPop, DustBurst };

struct Damage {
  Shape shape;
  int width;
  double amplitude;  // of full scale
  int channels;      // 0 left, 1 right, 2 both
};

// Adds one click of the given shape at frame at, saturating at full scale.
void addClick(std::vector<std::int16_t>& x, std::size_t at, const Damage& d, std::mt19937& rng) {
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  const double a = d.amplitude * 32767.0;
  double sign = 1;
  for (int i = 0; i < d.width; ++i) {
    const double u = static_cast<double>(i) / d.width;
    double v = 0;
    switch (d.shape) {
      case Shape::Spike: v = a; break;
      case Shape::Burst: v = a * uni(rng); break;
      case Shape::Damped: v = a * std::exp(-4 * u) * std::sin(2 * kPi * 0.15 * i); break;
      case Shape::SlowPop: v = a * (i < 2 ? 0.5 * (i + 1) : std::exp(-3 * u)); break;
      case Shape::DustBurst:
        // Large samples whose sign mostly persists, as a grain of dust or a
        // crack of the groove wall gives: a burst whose prediction errors
        // dip wherever the sign holds.
        if (uni(rng) > 0.4) sign = -sign;
        v = a * sign * (0.65 + 0.35 * uni(rng));
        break;
      case Shape::RisingPop: {
        // A tenth of the width rising in a straight line, the rest decaying,
        // tapered over the last tenth.
        const double rise = std::max(1.0, std::round(0.1 * d.width));
        const double tau = (d.width - rise) / 3;
        const double shape = i < rise ? (i + 1) / rise : std::exp(-(i - rise) / tau);
        v = a * shape * std::min(1.0, (d.width - i) / (0.1 * d.width));
        break;
      }
    }
    for (int c = 0; c < 2; ++c) {
      if (d.channels != 2 && d.channels != c) continue;
      auto& s = x[2 * (at + static_cast<std::size_t>(i)) + static_cast<std::size_t>(c)];
      s = static_cast<std::int16_t>(std::clamp(s + std::round(v), -32768.0, 32767.0));
    }
  }
}

struct Result {
  std::vector<std::int16_t> output;
  std::vector<WideRegion> regions;
};

// Pushes x in pieces whose sizes come from next (0: the rest), takes what is
// ready after each, and checks on the way that no region comes before the
// samples it covers and that regions come in order.
template <typename NextSize>
Result run(const std::vector<std::int16_t>& x, Sensitivity sensitivity, NextSize next, TaskThread* helper = nullptr) {
  WideRepairer repairer(sensitivity, helper);
  Result r;
  auto drain = [&] {
    const auto ready = repairer.ready();
    r.output.insert(r.output.end(), ready.begin(), ready.end());
    repairer.take(ready.size());
    const std::size_t before = r.regions.size();
    repairer.takeRegions(r.regions);
    for (std::size_t i = before; i < r.regions.size(); ++i) {
      EXPECT_LE(r.regions[i].end * 2, static_cast<std::int64_t>(r.output.size()));
    }
  };
  for (std::size_t at = 0; at < x.size();) {
    std::size_t n = next();
    n = n == 0 ? x.size() - at : std::min(n, x.size() - at);
    repairer.push(std::span<const std::int16_t>(x.data() + at, n));
    at += n;
    drain();
  }
  repairer.finish();
  drain();
  return r;
}

Result runWhole(const std::vector<std::int16_t>& x, Sensitivity s = Sensitivity::Mid) {
  return run(x, s, [] { return std::size_t{0}; });
}

// Every law the regions must obey against the input and the output.
void expectRegionsExplainOutput(const std::vector<std::int16_t>& x, const Result& r) {
  ASSERT_EQ(r.output.size(), x.size());
  std::vector<std::int16_t> rebuilt = x;
  std::int64_t lastEnd[2] = {-1, -1};
  for (std::size_t i = 0; i < r.regions.size(); ++i) {
    const WideRegion& g = r.regions[i];
    SCOPED_TRACE(testing::Message() << "region " << g.start << ".." << g.end << " channel " << g.channel);
    ASSERT_TRUE(g.channel == 0 || g.channel == 1);
    ASSERT_LT(g.start, g.end);
    ASSERT_LE(g.end * 2, static_cast<std::int64_t>(x.size()));
    ASSERT_EQ(g.before.size(), static_cast<std::size_t>(g.end - g.start));
    ASSERT_EQ(g.after.size(), g.before.size());
    EXPECT_NE(g.before, g.after);
    if (i > 0) {
      const WideRegion& p = r.regions[i - 1];
      EXPECT_TRUE(p.start < g.start || (p.start == g.start && p.channel < g.channel));
    }
    EXPECT_LE(lastEnd[g.channel], g.start);
    lastEnd[g.channel] = g.end;
    for (std::int64_t t = g.start; t < g.end; ++t) {
      const auto k = static_cast<std::size_t>(2 * t + g.channel);
      EXPECT_EQ(g.before[static_cast<std::size_t>(t - g.start)], x[k]);
      rebuilt[k] = g.after[static_cast<std::size_t>(t - g.start)];
    }
  }
  // Outside the regions, the input bit for bit.
  EXPECT_EQ(rebuilt, r.output);
}

void expectSameResult(const Result& a, const Result& b) {
  EXPECT_EQ(a.output, b.output);
  ASSERT_EQ(a.regions.size(), b.regions.size());
  for (std::size_t i = 0; i < a.regions.size(); ++i) {
    EXPECT_EQ(a.regions[i].start, b.regions[i].start);
    EXPECT_EQ(a.regions[i].end, b.regions[i].end);
    EXPECT_EQ(a.regions[i].channel, b.regions[i].channel);
    EXPECT_EQ(a.regions[i].after, b.regions[i].after);
  }
}

enum class Base { Music, LoudMusic, HissyMusic, Silence, Noise, Clipped };

struct PropertyCase {
  const char* name;
  Base base;
  Damage damage;
  int clicksPerSecond;
};

constexpr PropertyCase kPropertyCases[] = {
    {"spikes", Base::Music, {Shape::Spike, 1, 0.3, 2}, 40},
    {"spikes one channel", Base::Music, {Shape::Spike, 1, 0.1, 0}, 40},
    {"bursts", Base::Music, {Shape::Burst, 6, 0.2, 1}, 20},
    {"damped", Base::Music, {Shape::Damped, 30, 0.3, 2}, 10},
    {"slow pops", Base::Music, {Shape::SlowPop, 150, 0.4, 2}, 4},
    {"near full scale", Base::LoudMusic, {Shape::Spike, 3, 1.0, 2}, 20},
    {"dense crackle", Base::Music, {Shape::Burst, 2, 0.02, 2}, 400},
    {"silence", Base::Silence, {Shape::Spike, 1, 0.5, 0}, 10},
    {"noise", Base::Noise, {Shape::Burst, 4, 0.3, 1}, 20},
    {"clipping", Base::Clipped, {Shape::Spike, 2, 1.0, 2}, 20},
    {"dust bursts in hiss", Base::HissyMusic, {Shape::DustBurst, 120, 0.4, 2}, 6},
};

std::vector<std::int16_t> makeInput(const PropertyCase& c, std::size_t frames, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::int16_t> x;
  switch (c.base) {
    case Base::Music: x = music(frames, 6000, seed); break;
    case Base::LoudMusic: x = music(frames, 30000, seed); break;
    case Base::HissyMusic: x = hissyMusic(frames, seed); break;
    case Base::Silence: x.assign(2 * frames, 0); break;
    case Base::Noise: {
      std::normal_distribution<double> gauss(0.0, 3000.0);
      x.resize(2 * frames);
      for (auto& s : x) s = static_cast<std::int16_t>(std::clamp(std::round(gauss(rng)), -32768.0, 32767.0));
      break;
    }
    case Base::Clipped:
      x = music(frames, 60000, seed);
      break;
  }
  const std::size_t count = frames * static_cast<std::size_t>(c.clicksPerSecond) / 44100 + 1;
  std::uniform_int_distribution<std::size_t> where(0, frames - static_cast<std::size_t>(c.damage.width));
  for (std::size_t i = 0; i < count; ++i) addClick(x, where(rng), c.damage, rng);
  return x;
}

TEST(WideRepairProperty, OutsideTheRegionsTheInputAndAnyPiecesTheSameResult) {
  std::mt19937 rng(17);
  for (const PropertyCase& c : kPropertyCases) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
      const std::vector<std::int16_t> x = makeInput(c, 30000 + 7919 * seed, seed);
      const Result whole = runWhole(x);
      expectRegionsExplainOutput(x, whole);
      // Pieces of every size, odd sample counts included, from one sample
      // to several hops.
      for (const std::size_t largest : {std::size_t{3}, std::size_t{700}, std::size_t{20000}}) {
        std::uniform_int_distribution<std::size_t> size(1, largest);
        const Result pieces = run(x, Sensitivity::Mid, [&] { return size(rng); });
        expectSameResult(whole, pieces);
      }
      // The right channel on a helper thread, beside the left: the same.
      TaskThread helper;
      expectSameResult(whole, run(x, Sensitivity::Mid, [] { return std::size_t{0}; }, &helper));
      std::uniform_int_distribution<std::size_t> size(1, 5000);
      expectSameResult(whole, run(x, Sensitivity::Mid, [&] { return size(rng); }, &helper));
    }
  }
}

TEST(WideRepairProperty, EverySensitivityKeepsTheInvariantOnRandomFiles) {
  for (const Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
    for (std::uint32_t seed = 10; seed < 13; ++seed) {
      SCOPED_TRACE(testing::Message() << "sensitivity " << static_cast<int>(s) << " seed " << seed);
      std::mt19937 rng(seed);
      std::uniform_int_distribution<int> any(-32768, 32767);
      std::vector<std::int16_t> x = music(20000, 9000, seed);
      // Random samples anywhere, single and in runs, at any value.
      std::uniform_int_distribution<std::size_t> where(0, x.size() - 40);
      for (int i = 0; i < 60; ++i) {
        const std::size_t at = where(rng);
        const std::size_t len = 1 + rng() % 40;
        for (std::size_t k = 0; k < len; ++k) x[at + k] = static_cast<std::int16_t>(any(rng));
      }
      const Result whole = runWhole(x, s);
      expectRegionsExplainOutput(x, whole);
      std::uniform_int_distribution<std::size_t> size(1, 5000);
      expectSameResult(whole, run(x, s, [&] { return size(rng); }));
    }
  }
}

TEST(WideRepairStreaming, ShortAndEmptyInputsComeOutWhole) {
  constexpr std::size_t kFrames[] = {0, 1, 2, 33, 200, 1500, 1800};
  for (const std::size_t frames : kFrames) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    std::vector<std::int16_t> x = music(frames, 8000, 5);
    if (frames > 100) x[2 * (frames / 2)] = 30000;
    const Result whole = runWhole(x);
    expectRegionsExplainOutput(x, whole);
    expectSameResult(whole, run(x, Sensitivity::Mid, [] { return std::size_t{1}; }));
  }
}

TEST(WideRepairStreaming, AnOddSampleAtTheEndComesOutAsItWent) {
  std::vector<std::int16_t> x = music(3000, 8000, 6);
  x.push_back(1234);
  const Result r = run(x, Sensitivity::Mid, [] { return std::size_t{777}; });
  ASSERT_EQ(r.output.size(), x.size());
  EXPECT_EQ(r.output.back(), 1234);
}

TEST(WideRepairStreaming, FramesComeOutABoundedLagBehind) {
  const std::vector<std::int16_t> x = music(60000, 8000, 7);
  WideRepairer repairer(Sensitivity::High);
  std::size_t taken = 0;
  constexpr std::size_t kPiece = 2 * 1000;
  // A hop waiting for its lookahead, and the hops before it whose echoes
  // in the other channel are still to be tested.
  const std::size_t maxLag = 2 * static_cast<std::size_t>((1 + static_cast<std::int64_t>(wide::kEchoLag)) * wide::kHop +
                                                          wide::kLookahead + wide::kMaxGrow);
  for (std::size_t at = 0; at < x.size(); at += kPiece) {
    repairer.push(std::span<const std::int16_t>(x.data() + at, std::min(kPiece, x.size() - at)));
    taken += repairer.ready().size();
    repairer.take(repairer.ready().size());
    const std::size_t pushed = std::min(at + kPiece, x.size());
    EXPECT_GE(taken + maxLag, pushed);
  }
  repairer.finish();
  EXPECT_EQ(taken + repairer.ready().size(), x.size());
}

// Each shape of damage, alone in music, is found and taken out: the error
// against the clean music over the click falls by at least the given
// factor. A wide pop's slow tail is predictable by the music's own model,
// and is taken out only because it is modelled as a decaying pulse.
struct RepairCase {
  const char* name;
  Damage damage;
  double reduction;
};

constexpr RepairCase kRepairCases[] = {
    {"one-sample spike", {Shape::Spike, 1, 0.2, 2}, 10},
    {"small spike one channel", {Shape::Spike, 1, 0.05, 1}, 10},
    {"burst", {Shape::Burst, 5, 0.3, 2}, 10},
    {"damped oscillation", {Shape::Damped, 25, 0.4, 0}, 10},
    {"slow-tailed pop", {Shape::SlowPop, 100, 0.5, 2}, 10},
    {"long ringing", {Shape::Damped, 150, 0.6, 2}, 10},
    // Its rise, 18 frames, is longer than the onset the search finds.
    {"scratch with a slow rise", {Shape::RisingPop, 180, 0.6, 2}, 10},
};

double energy(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b, std::size_t from, std::size_t to) {
  double e = 0;
  for (std::size_t i = from; i < to; ++i) e += std::pow(static_cast<double>(a[i]) - static_cast<double>(b[i]), 2);
  return e;
}

TEST(WideRepairQuality, EachShapeOfClickIsTakenOut) {
  for (const RepairCase& c : kRepairCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int16_t> clean = music(20000, 6000, 3);
    std::vector<std::int16_t> x = clean;
    std::mt19937 rng(4);
    constexpr std::size_t kAt = 9000;
    addClick(x, kAt, c.damage, rng);
    const Result r = runWhole(x);
    expectRegionsExplainOutput(x, r);
    const std::size_t from = 2 * kAt;
    const std::size_t to = 2 * (kAt + static_cast<std::size_t>(c.damage.width));
    EXPECT_LT(energy(r.output, clean, from, to) * c.reduction, energy(x, clean, from, to));
    // Nothing far from the click was touched.
    for (const WideRegion& g : r.regions) {
      EXPECT_GT(g.end + 64, static_cast<std::int64_t>(kAt));
      EXPECT_LT(g.start, static_cast<std::int64_t>(kAt) + c.damage.width + 64);
    }
  }
}

// Low and mid leave music without clicks exactly as it is; high may take a
// rare outlier of the noise, but never more than one sample in ten thousand.
TEST(WideRepairQuality, MusicWithoutClicksIsLeftAlone) {
  const std::vector<std::int16_t> x = music(100000, 8000, 8);
  for (const Sensitivity s : {Sensitivity::Low, Sensitivity::Mid}) {
    SCOPED_TRACE(static_cast<int>(s));
    const Result r = runWhole(x, s);
    EXPECT_TRUE(r.regions.empty()) << r.regions.size() << " regions, the first at " << r.regions.front().start;
    EXPECT_EQ(r.output, x);
  }
  const Result high = runWhole(x, Sensitivity::High);
  std::size_t changed = 0;
  for (const WideRegion& g : high.regions) changed += g.before.size();
  EXPECT_LE(changed * 10000, x.size());
}

// Loud, rough music: a resonance driven by heavy-tailed noise that comes in
// bursts (three eighths of every 64 samples four times as strong), so that its prediction
// errors run to thousands near any sample, as in distorted rock.
std::vector<std::int16_t> roughMusic(std::size_t frames, double errorScale, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::exponential_distribution<double> magnitude(1.0);
  std::bernoulli_distribution sign(0.5);
  const double r = 0.95;
  const double a1 = 2 * r * std::cos(2 * kPi * 300.0 / 44100.0);
  const double a2 = -r * r;
  std::vector<std::int16_t> x(2 * frames);
  for (int c = 0; c < 2; ++c) {
    double y1 = 0;
    double y2 = 0;
    for (std::size_t t = 0; t < frames; ++t) {
      const double burst = t % 64 < 24 ? 4.0 : 1.0;
      const double e = (sign(rng) ? 1 : -1) * magnitude(rng) * errorScale * burst;
      const double y = a1 * y1 + a2 * y2 + e;
      y2 = y1;
      y1 = y;
      x[2 * t + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(std::clamp(std::round(y), -32768.0, 32767.0));
    }
  }
  return x;
}

TEST(WideRepairQuality, ASpikeAsLargeAsTheLoudMusicsOwnErrorsIsFound) {
  // A single-sample spike no larger than the errors of the bursts around
  // it: its own errors do not stand out of the music's, but the matched
  // errors, which gather the filter's whole response to it, do.
  const std::vector<std::int16_t> clean = roughMusic(20000, 400, 21);
  for (const std::size_t at : {std::size_t{7084}, std::size_t{9712}, std::size_t{12338}}) {
    SCOPED_TRACE(at);
    std::vector<std::int16_t> x = clean;
    // Towards the far side, so that the spike is never clipped.
    x[2 * at] = static_cast<std::int16_t>(x[2 * at] > 0 ? x[2 * at] - 4000 : x[2 * at] + 4000);
    const Result r = runWhole(x);
    expectRegionsExplainOutput(x, r);
    EXPECT_LT(energy(r.output, clean, 2 * at, 2 * at + 1) * 10, energy(x, clean, 2 * at, 2 * at + 1));
  }
}

TEST(WideRepairQuality, AScratchInNearSilenceIsTakenOut) {
  // A scratch and a click hold nearly all the energy the model is fitted
  // on, so the model is theirs, and the hiss around them, passed through
  // that model's error filter, looks as loud as the scratch: the test has
  // to judge it with a model of the hiss alone.
  std::vector<std::int16_t> clean(2 * 20000);
  std::mt19937 hiss(5);
  std::normal_distribution<double> gauss(0.0, 2.0);
  double level[2] = {0, 0};
  for (std::size_t i = 0; i < clean.size(); ++i) {
    level[i % 2] = 0.92 * level[i % 2] + gauss(hiss);
    clean[i] = static_cast<std::int16_t>(std::round(level[i % 2]));
  }
  for (const int width : {60, 80, 150}) {
    SCOPED_TRACE(width);
    std::vector<std::int16_t> x = clean;
    std::mt19937 rng(6);
    constexpr std::size_t kAt = 9000;
    addClick(x, kAt, {Shape::RisingPop, width, 0.5, 2}, rng);
    // A short click soon after, which the model is made of as well.
    addClick(x, kAt + static_cast<std::size_t>(width) + 100, {Shape::Damped, 6, 0.35, 2}, rng);
    const Result r = runWhole(x);
    expectRegionsExplainOutput(x, r);
    const std::size_t to = 2 * (kAt + static_cast<std::size_t>(width));
    EXPECT_LT(energy(r.output, clean, 2 * kAt, to) * 100, energy(x, clean, 2 * kAt, to));
  }
}

// A loud scratch that rises over a tenth of its width: its start flags a
// few frames of small errors, which the click test takes for music, so it
// is fitted whole as a pulse that rises, then decays.
TEST(WideRepairQuality, AScratchThatRisesSlowlyIsTakenOut) {
  struct Case {
    std::vector<std::int16_t> clean;
    int width;
    double amplitude;
  };
  const Case cases[] = {{music(20000, 6000, 32), 160, 0.3}, {hissyMusic(20000, 33), 60, 0.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<std::int16_t> x = c.clean;
    std::mt19937 rng(9);
    constexpr std::size_t kAt = 9000;
    addClick(x, kAt, {Shape::RisingPop, c.width, c.amplitude, 0}, rng);
    const Result r = runWhole(x);
    expectRegionsExplainOutput(x, r);
    const std::size_t to = 2 * (kAt + static_cast<std::size_t>(c.width));
    EXPECT_LT(energy(r.output, c.clean, 2 * kAt, to) * 10, energy(x, c.clean, 2 * kAt, to));
  }
}

// A loud scratch whose first frame passes the click test at the hop's level
// but not against the level beside it, with no plain decay after it, for
// the pulse is still rising: it is fitted whole as a pulse that rises, then
// decays, from there. (Before, each of these was left untouched; the last
// one's pulse explains too little for the bar of 64 that mid once had.)
TEST(WideRepairQuality, AScratchWhoseStartFailsAsAClickIsTakenOut) {
  struct Case {
    int width;
    double amplitude;
    double level;
    std::uint32_t seed;
  };
  const Case cases[] = {{140, 0.5, 9000, 204}, {170, 0.5, 7000, 212}, {180, 0.6, 9000, 123}, {180, 0.6, 9000, 122}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<std::int16_t> clean = music(20000, c.level, c.seed);
    std::vector<std::int16_t> x = clean;
    std::mt19937 rng(c.seed);
    constexpr std::size_t kAt = 9000;
    addClick(x, kAt, {Shape::RisingPop, c.width, c.amplitude, 0}, rng);
    const Result r = runWhole(x);
    expectRegionsExplainOutput(x, r);
    const std::size_t to = 2 * (kAt + static_cast<std::size_t>(c.width));
    EXPECT_LT(energy(r.output, clean, 2 * kAt, to) * 10, energy(x, clean, 2 * kAt, to));
  }
}

// In dense crackle a small click can have loud ones just after it, whose
// errors make the level beside it look far louder than the music: it is
// judged again once they are repaired, whether they lie in its own hop or,
// the small one near its hop's end, in the next.
TEST(WideRepairQuality, ASmallClickBeforeLoudOnesIsTakenOnceTheyAreGone) {
  const std::vector<std::int16_t> clean = music(20000, 2000, 21);
  struct Case {
    std::size_t at;
    double amplitude;
  };
  for (const Case c : {Case{9000, 0.03}, Case{18 * wide::kHop - 20, 0.05}}) {
    SCOPED_TRACE(c.at);
    const std::size_t at = c.at;
    std::vector<std::int16_t> x = clean;
    std::mt19937 rng(8);
    const Damage small{Shape::Burst, 4, c.amplitude, 0};
    addClick(x, at, small, rng);
    for (const std::size_t after : {60u, 120u}) addClick(x, at + after, {Shape::Spike, 1, 0.3, 0}, rng);
    for (const std::size_t piece : {std::size_t{0}, std::size_t{777}}) {
      const Result r = run(x, Sensitivity::Mid, [piece] { return piece; });
      expectRegionsExplainOutput(x, r);
      const std::size_t from = 2 * at;
      const std::size_t to = 2 * (at + static_cast<std::size_t>(small.width));
      EXPECT_LT(energy(r.output, clean, from, to) * 10, energy(x, clean, from, to));
    }
  }
}

// A long burst of dust in hissy music: its errors stand out only
// where its sign turns, so its flags come in clusters that each fail
// against a level measured on the others; together they are one click.
TEST(WideRepairQuality, ALongBurstIsTakenWholeThoughItsFlagsComeApart) {
  const std::vector<std::int16_t> clean = hissyMusic(20000, 23);
  for (const int width : {60, 100, 150, 200}) {
    SCOPED_TRACE(width);
    std::vector<std::int16_t> x = clean;
    std::mt19937 rng(7);
    constexpr std::size_t kAt = 9000;
    addClick(x, kAt, {Shape::DustBurst, width, 0.4, 0}, rng);
    const Result r = runWhole(x);
    expectRegionsExplainOutput(x, r);
    const std::size_t to = 2 * (kAt + static_cast<std::size_t>(width));
    EXPECT_LT(energy(r.output, clean, 2 * kAt, to) * 10, energy(x, clean, 2 * kAt, to));
  }
}

// A loud, low rumble with a little hiss on it: two poles near DC, so that
// across a gap of a few dozen samples the model pins the high frequencies
// down and leaves the low ones loose.
std::vector<std::int16_t> lowRumble(std::size_t frames, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> drive(0.0, 80.0);
  std::normal_distribution<double> hiss(0.0, 20.0);
  std::vector<std::int16_t> x(2 * frames);
  for (int c = 0; c < 2; ++c) {
    double y1 = 0;
    double y2 = 0;
    for (std::size_t t = 0; t < frames; ++t) {
      const double y = 1.97 * y1 - 0.9712 * y2 + drive(rng);
      y2 = y1;
      y1 = y;
      x[2 * t + static_cast<std::size_t>(c)] = static_cast<std::int16_t>(std::clamp(std::round(y + hiss(rng)), -32768.0, 32767.0));
    }
  }
  return x;
}

TEST(WideRepairQuality, ASmallBurstOnALoudRumbleIsNotMadeWorse) {
  // The burst stands far out of the rumble's prediction errors, but is
  // smaller than what an interpolation of its width may miss at low
  // frequencies: the repair takes off what the model is sure of and keeps
  // the rest. Replaced whole, some of these stretches came out four times
  // as far from the clean signal as the damage had left them; the bursts
  // of 60 and 100 samples, wider than scratches' onsets, hundreds of
  // times.
  double damage = 0;
  double left = 0;
  for (const std::uint32_t seed : {31u, 32u, 33u, 34u, 35u, 36u}) {
    const std::vector<std::int16_t> clean = lowRumble(20000, seed);
    for (const int width : {12, 24, 36, 60, 100}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " width " << width);
      std::vector<std::int16_t> x = clean;
      std::mt19937 rng(seed);
      constexpr std::size_t kAt = 9000;
      addClick(x, kAt, {Shape::Burst, width, 0.02, 0}, rng);
      const Result r = runWhole(x);
      expectRegionsExplainOutput(x, r);
      const std::size_t to = 2 * (kAt + static_cast<std::size_t>(width));
      const double d = energy(x, clean, 2 * kAt, to);
      const double e = energy(r.output, clean, 2 * kAt, to);
      EXPECT_LT(e, 1.5 * d);
      damage += d;
      left += e;
    }
  }
  EXPECT_LT(left, damage);
}

// A voiced vowel: the same short pulse each period (the glottis closing),
// a little breath noise, through two formant resonances, alike in both
// channels. Each pulse leaves a burst of prediction errors as a click does.
std::vector<std::int16_t> vowel(std::size_t frames, std::int64_t period, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> breath(0.0, 30.0);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  std::vector<double> pulse(12);
  for (double& v : pulse) v = 3000 * uni(rng);
  struct Resonance {
    double a1, a2, y1 = 0, y2 = 0;
  };
  Resonance formants[2];
  for (int k = 0; k < 2; ++k) {
    const double r = k == 0 ? 0.98 : 0.97;
    const double f = k == 0 ? 700.0 : 1200.0;
    formants[k] = {2 * r * std::cos(2 * kPi * f / 44100.0), -r * r};
  }
  std::vector<std::int16_t> x(2 * frames);
  for (std::size_t t = 0; t < frames; ++t) {
    const auto phase = static_cast<std::size_t>(static_cast<std::int64_t>(t) % period);
    double v = (phase < pulse.size() ? pulse[phase] : 0.0) + breath(rng);
    for (Resonance& f : formants) {
      const double y = v + f.a1 * f.y1 + f.a2 * f.y2;
      f.y2 = f.y1;
      f.y1 = y;
      v = y;
    }
    const auto s = static_cast<std::int16_t>(std::clamp(std::round(0.008 * v), -32768.0, 32767.0));
    x[2 * t] = s;
    x[2 * t + 1] = s;
  }
  return x;
}

// The pulses of a voice repeat each period, a click does not: a burst whose
// errors repeat those a period before is the voice's own, and replacing it
// smears the vowel. A click between the pulses is still taken out.
TEST(WideRepairQuality, AVoicesPulsesAreLeftAndAClickOnItTakenOut) {
  for (const std::int64_t period : {160, 300, 440}) {
    SCOPED_TRACE(period);
    const std::vector<std::int16_t> clean = vowel(30000, period, 41);
    const Result alone = runWhole(clean);
    EXPECT_TRUE(alone.regions.empty()) << alone.regions.size() << " regions, the first at "
                                       << alone.regions.front().start;
    EXPECT_EQ(alone.output, clean);
    std::vector<std::int16_t> x = clean;
    std::mt19937 rng(42);
    const std::size_t at = static_cast<std::size_t>(60 * period + period / 2);
    addClick(x, at, {Shape::DustBurst, 20, 0.1, 2}, rng);
    const Result r = runWhole(x);
    expectRegionsExplainOutput(x, r);
    const std::size_t to = 2 * (at + 20);
    EXPECT_LT(energy(r.output, clean, 2 * at, to) * 10, energy(x, clean, 2 * at, to));
  }
}

TEST(WideRepairQuality, ARepairNearFullScaleSaturates) {
  // A tone clipped flat at the top, with a deep notch in one plateau: the
  // repair lies at full scale, not wrapped round to the bottom.
  std::vector<std::int16_t> x = music(20000, 60000, 9);
  std::size_t at = 0;
  for (std::size_t t = 9000; t < 19000 && at == 0; ++t) {
    if (x[2 * t] == 32767 && x[2 * t + 2] == 32767 && x[2 * t + 4] == 32767) at = t + 1;
  }
  ASSERT_NE(at, 0u);
  x[2 * at] = -20000;
  const Result r = runWhole(x);
  expectRegionsExplainOutput(x, r);
  EXPECT_GT(r.output[2 * at], 30000);
}

TEST(WideRepairDeterminism, TheCallersFloatingPointModeDoesNotMatter) {
  PropertyCase c = kPropertyCases[3];
  const std::vector<std::int16_t> x = makeInput(c, 30000, 11);
  const Result plain = runWhole(x);
  ASSERT_FALSE(plain.regions.empty());
  const int rounding = std::fegetround();
  std::fesetround(FE_UPWARD);
#ifdef VANTELO_TEST_MXCSR
  const unsigned int csr = _mm_getcsr();
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush denormals to zero, both ways
#endif
  const Result odd = runWhole(x);
  std::fesetround(rounding);
#ifdef VANTELO_TEST_MXCSR
  _mm_setcsr(csr);
#endif
  expectSameResult(plain, odd);
}

}  // namespace
}  // namespace vantelo

namespace vantelo {
namespace {

std::size_t regionsIn(const Result& r, int channel) {
  return static_cast<std::size_t>(std::count_if(r.regions.begin(), r.regions.end(),
                                                [&](const WideRegion& g) { return g.channel == channel; }));
}

// A click found in one channel is tried again in the other, more leniently:
// a faint trace there, too faint to be taken alone, goes with it; a clean
// other channel is left alone.
constexpr double kFaint = 0.03;

TEST(WideRepairChannels, AClickInOneChannelIsTriedAgainInTheOther) {
  const std::vector<std::int16_t> clean = music(20000, 6000, 12);
  constexpr std::size_t kAt = 9000;
  std::mt19937 rng(5);
  std::vector<std::int16_t> leftOnly = clean;
  addClick(leftOnly, kAt, {Shape::Damped, 12, 0.3, 0}, rng);
  const Result one = runWhole(leftOnly);
  EXPECT_EQ(regionsIn(one, 0), 1u);
  EXPECT_EQ(regionsIn(one, 1), 0u);

  std::vector<std::int16_t> faintRight = clean;
  addClick(faintRight, kAt, {Shape::Damped, 12, kFaint, 1}, rng);
  EXPECT_EQ(regionsIn(runWhole(faintRight), 1), 0u);

  std::vector<std::int16_t> both = leftOnly;
  addClick(both, kAt, {Shape::Damped, 12, kFaint, 1}, rng);
  const Result r = runWhole(both);
  expectRegionsExplainOutput(both, r);
  EXPECT_EQ(regionsIn(r, 1), 1u);
}

}  // namespace
}  // namespace vantelo
