// The quality benchmark's damage generator: the truth it writes must say
// exactly which samples it damaged, or the scorer's counts mean nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/quality/damage_model.h"
#include "support/temp_dir.h"

namespace vantelo::quality {
namespace {

// Interleaved left and right zeros. The cast drops a part frame before the doubling, so the size
// is even and holds whole frames. Since the wave is all zero, a sample that is not zero after
// addDamage is damage.
StereoWave silence(double seconds) {
  StereoWave w;
  w.samples.assign(2 * static_cast<std::size_t>(seconds * w.rate), 0);
  return w;
}

struct DamageRun {
  const char* profile;
  std::uint64_t seed;
};
constexpr DamageRun kRuns[] = {{"clicks", 1}, {"clicks", 77}, {"crackle", 1}, {"crackle", 9}};

TEST(QualityDamage, DamagesOnlyTheSamplesItsEventsName) {
  for (const DamageRun& run : kRuns) {
    SCOPED_TRACE(std::string(run.profile) + " seed " + std::to_string(run.seed));
    StereoWave wave = silence(10);
    const std::vector<Event> events = addDamage(wave, *profileNamed(run.profile), run.seed);
    ASSERT_FALSE(events.empty());
    std::vector<bool> named(wave.samples.size(), false);
    // Starts one guard before frame 0, so the bound for the first event comes to max(kEdgeFrames,
    // 0) and no guard is asked for in front of it.
    std::int64_t previousEnd = -kGuardFrames;
    for (const Event& e : events) {
      // Needs the events in order of start: each must begin at least kGuardFrames after the end of
      // the one before, so two clicks cannot run together and be scored as one.
      EXPECT_GE(e.start, std::max(kEdgeFrames, previousEnd + kGuardFrames));
      EXPECT_EQ(bandOfWidth(e.width), e.band);
      EXPECT_LE(e.end(), static_cast<std::int64_t>(wave.frames()) - kEdgeFrames);
      previousEnd = e.end();
      // The peak is the stated amplitude on the event's first channel (the
      // second of a two-channel event gets a share of it).
      const int first = (e.channels & kLeft) ? 0 : 1;
      // On silence the sample is the damage alone, so its peak can be held against the stated
      // amplitude: 0.25 gives 8191.75, and the tolerance of 1 takes up the rounding to a whole
      // sample.
      int peak = 0;
      for (std::int64_t f = e.start; f < e.end(); ++f) {
        peak = std::max(peak, std::abs(int(wave.samples[2 * f + first])));
        // Bit c of the mask stands for channel c. A one-channel event leaves the other channel
        // unnamed, so damage that spills over to it fails below.
        for (int c = 0; c < 2; ++c) named[2 * f + c] = named[2 * f + c] || (e.channels & (1u << c));
      }
      EXPECT_NEAR(peak, e.amplitude * 32767, 1.0);
    }
    // Checked one way only: a named sample may still be zero, as where a ringing pulse crosses
    // zero.
    for (std::size_t i = 0; i < wave.samples.size(); ++i) {
      if (!named[i]) {
        ASSERT_EQ(wave.samples[i], 0) << "sample " << i << " damaged outside every event";
      }
    }
  }
}

TEST(QualityDamage, SameSeedSameDamageAndRatesAsTheProfileSays) {
  StereoWave a = silence(100), b = silence(100), c = silence(100);
  const Profile clicks = *profileNamed("clicks");
  const std::vector<Event> events = addDamage(a, clicks, 5);
  addDamage(b, clicks, 5);
  addDamage(c, clicks, 6);
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_NE(a.samples, c.samples);
  std::array<int, kBands> counts{};
  for (const Event& e : events) ++counts[e.band];
  for (int band = 0; band < kBands; ++band) {
    SCOPED_TRACE(kBandNames[band]);
    // At 1 event per second 99.8 are expected, and the count may differ by 5 * sqrt(99.8), about
    // 50.
    const double expected = clicks.eventsPerSecond[band] * 99.8;  // less the edges
    EXPECT_NEAR(counts[band], expected, 5 * std::sqrt(expected));  // Poisson, 5 sigma
  }
}

TEST(QualityDamage, PulsesPeakAtOneAndPopsStayOnOneSide) {
  constexpr Shape kShapes[] = {Shape::Burst, Shape::Ringing, Shape::Pop};
  constexpr int kWidths[] = {2, 8, 9, 40, 41, 200};
  for (Shape shape : kShapes)
    for (int width : kWidths) {
      SCOPED_TRACE(std::string(kShapeNames[static_cast<int>(shape)]) + " width " + std::to_string(width));
      const std::vector<double> p = pulseShape(shape, width, 44100, 3);
      ASSERT_EQ(p.size(), static_cast<std::size_t>(width));
      double peak = 0;
      for (double v : p) peak = std::max(peak, std::abs(v));
      // A peak of one, of either sign, lets the event's amplitude alone set the height of the
      // damage.
      EXPECT_DOUBLE_EQ(peak, 1.0);
      if (shape == Shape::Pop) {
        for (double v : p) EXPECT_GE(v, 0.0);
      }
    }
}

TEST(QualityDamage, TruthFilesReadBackAndRejectAWidthOutsideItsBand) {
  test::TempDir dir;
  StereoWave wave = silence(2);
  const std::vector<Event> events = addDamage(wave, *profileNamed("clicks"), 2);
  std::string error;
  ASSERT_TRUE(writeTruth(dir.file("t.tsv"), events, error)) << error;
  std::vector<Event> back;
  ASSERT_TRUE(readTruth(dir.file("t.tsv"), back, error)) << error;
  ASSERT_EQ(back.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(back[i].start, events[i].start);
    EXPECT_EQ(back[i].width, events[i].width);
    EXPECT_EQ(back[i].channels, events[i].channels);
    EXPECT_EQ(back[i].shape, events[i].shape);
    EXPECT_NEAR(back[i].amplitude, events[i].amplitude, 1e-5);
  }
  test::writeText(dir.file("bad.tsv"), "# start\twidth\tchannels\tband\tshape\tamplitude\n100\t12\tL\t2-8\tburst\t0.5\n");
  back.clear();
  EXPECT_FALSE(readTruth(dir.file("bad.tsv"), back, error));
  EXPECT_NE(error.find(":2:"), std::string::npos) << error;
}

}  // namespace
}  // namespace vantelo::quality
