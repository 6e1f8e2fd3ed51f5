// The marks the window's review gathers from a pass: the same places the
// command line's click lists are made from, eight bytes each.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "jobs/repair_marks.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "wave/excerpt.h"

namespace vantelo {
namespace {

// Hears what an observer hears, whole, as the click lists do.
class HeardAll final : public ClickObserver {
public:
  // The vectors are not cleared here, so one object serves one pass; the test below makes a fresh
  // one for each combination of modes.
  void passStarted(std::uint32_t rate) override { sampleRate = rate; }
  void clickFound(std::int32_t index, std::int16_t, std::int16_t) override { indexes.push_back(index); }
  void regionFound(const WideRegion& region) override { regions.push_back(region); }
  std::uint32_t sampleRate = 0;
  std::vector<std::int32_t> indexes;
  std::vector<WideRegion> regions;
};

// Low noise, one-sample spikes in either channel, and 20-frame pops in the
// left channel only: the spike test finds the spikes, the wide mode spans.
std::vector<std::int16_t> damaged() {
  // Samples are interleaved, so 200000 of them make 100000 stereo frames, with even indexes in the
  // left channel and odd ones in the right.
  std::vector<std::int16_t> x(200000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 61) - 30);
  // Both the start and the step are odd, so the spikes alternate between the channels: 501 is
  // right, 1498 is left, 2495 is right.
  for (std::size_t i = 501; i < x.size(); i += 997) x[i] = 20000;
  // The odd start and even step keep at odd, and the margin of 100 keeps the whole pop inside the
  // vector.
  for (std::size_t at = 4001; at + 100 < x.size(); at += 9000) {
    // With at odd and k even, at + k - 1 is even and stays in the left channel. The first pop
    // fills samples 4000, 4002 up to 4038, falling from 12000 to 2500.
    for (std::size_t k = 0; k < 40; k += 2) x[at + k - 1] = static_cast<std::int16_t>(12000 - 250 * static_cast<int>(k));
  }
  return x;
}

// Two passes over the same input are compared, one heard by HeardAll and one by RepairMarks, so
// the check relies on equal requests giving equal reports.
TEST(RepairMarks, HoldWhereEveryClickOrRegionOfAPassIsInBothModes) {
  test::TempDir dir;
  test::writeFileBytes(dir.file("in.wav"), test::WaveBuilder().samples(damaged()).build());
  for (const RepairMode repair : {RepairMode::Spike, RepairMode::Wide}) {
    for (const PassMode mode : {PassMode::Detect, PassMode::Remove}) {
      SCOPED_TRACE(std::to_string(int(repair)) + "/" + std::to_string(int(mode)));
      const auto run = [&](ClickObserver& observer, const char* out) {
        PassRequest request{mode, dir.file("in.wav"), dir.file(out), Sensitivity::Mid};
        request.repair = repair;
        request.clicks = &observer;
        // The loops reuse the two output names, so the file left by an earlier Remove round is
        // deleted first.
        std::filesystem::remove(dir.file(out));
        test::PassRecorder recorder;
        return runPass(request, {}, recorder, recorder);
      };
      HeardAll heard;
      RepairMarks marks;
      const PassResult expected = run(heard, "a.wav");
      const PassResult result = run(marks, "b.wav");
      ASSERT_EQ(result.outcome, PassOutcome::Completed);
      EXPECT_TRUE(marks.started());
      EXPECT_EQ(marks.sampleRate(), heard.sampleRate);
      EXPECT_EQ(marks.reported(), static_cast<std::uint64_t>(expected.count));
      std::vector<RepairMark> want;
      // A click index counts interleaved samples: 501 becomes frame 250, channel 1, with a width
      // of one frame.
      for (const std::int32_t i : heard.indexes) want.push_back({static_cast<std::uint32_t>(i / 2), 1, static_cast<std::uint8_t>(i % 2), 0});
      // Regions already count in frames and name their channel, so only the width is derived, as
      // end minus start.
      for (const WideRegion& g : heard.regions) {
        want.push_back({static_cast<std::uint32_t>(g.start), static_cast<std::uint16_t>(g.end - g.start),
                        static_cast<std::uint8_t>(g.channel), 0});
      }
      // The loop below indexes both lists by the same k, so unequal sizes must stop the test here.
      // An empty list would let that loop pass without comparing anything.
      ASSERT_EQ(marks.marks().size(), want.size());
      ASSERT_FALSE(want.empty());
      for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(marks.marks()[k].frame, want[k].frame) << k;
        EXPECT_EQ(marks.marks()[k].width, want[k].width) << k;
        EXPECT_EQ(marks.marks()[k].channel, want[k].channel) << k;
      }
      // Spans for the wide mode, single samples for the spike test.
      const bool spans = std::any_of(want.begin(), want.end(), [](const RepairMark& m) { return m.width > 1; });
      EXPECT_EQ(spans, repair == RepairMode::Wide);
    }
  }
}

// Index 2 * i + 1 maps to frame i in channel 1, which lets the last kept mark tell which clicks
// were kept.
TEST(RepairMarks, KeepAtMostTheirBoundButCountEveryClick) {
  RepairMarks marks;
  marks.passStarted(44100);
  const std::size_t n = RepairMarks::kMaxMarks + 5;
  for (std::size_t i = 0; i < n; ++i) marks.clickFound(static_cast<std::int32_t>(2 * i + 1), 0, 0);
  EXPECT_EQ(marks.marks().size(), RepairMarks::kMaxMarks);
  EXPECT_EQ(marks.reported(), n);
  // The last frame is kMaxMarks - 1, so the first marks stay and the five surplus clicks are
  // dropped, though reported() still counts them.
  EXPECT_EQ(marks.marks().back().frame, RepairMarks::kMaxMarks - 1);
  EXPECT_EQ(marks.marks().back().channel, 1);
  // A new pass starts afresh.
  marks.passStarted(48000);
  EXPECT_TRUE(marks.marks().empty());
  EXPECT_EQ(marks.reported(), 0U);
  EXPECT_EQ(marks.sampleRate(), 48000U);
}

// Distance runs to the nearer edge of a span. Frame 150 is 50 away from both 100 and 200, and the
// tie goes to the earlier mark; frame 269 is 30 past 239 but 31 before 300, while 270 reverses
// that.
TEST(RepairMarks, TheNearestMarkIsTheOneWhoseSpanIsClosest) {
  // Frames 100 (1 wide), 200-239 (40 wide), 300.
  const std::vector<RepairMark> marks = {{100, 1, 0, 0}, {200, 40, 1, 0}, {300, 1, 0, 0}};
  constexpr struct {
    std::int64_t frame;
    std::size_t nearest;
  } cases[] = {{-5, 0}, {0, 0}, {100, 0}, {150, 0}, {151, 1}, {200, 1}, {239, 1},
               {269, 1}, {270, 2}, {271, 2}, {300, 2}, {100000, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(nearestMark(marks, c.frame), c.nearest);
  }
  // An empty list also gives 0, so a caller must check for emptiness before using the result as an
  // index.
  EXPECT_EQ(nearestMark({}, 10), 0U);
}

TEST(Excerpt, ReadsTheFramesAskedCutToTheFileAndWritesThemBackAsAWave) {
  test::TempDir dir;
  std::vector<std::int16_t> x(2000);
  // The values climb from -30000 to 31969 without repeating, so an excerpt shifted by even one
  // sample would compare unequal.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int16_t>(i * 31 - 30000);
  test::writeFileBytes(dir.file("in.wav"), test::WaveBuilder().chunkBeforeData("LIST", {1, 2, 3}).samples(x).build());
  Excerpt e;
  // The chunk before the data needs the chunk walk.
  EXPECT_EQ(readExcerpt(dir.file("in.wav"), HeaderLayout::AnyChunks, 990, 50, e), ExcerptStatus::Read);
  EXPECT_EQ(e.fileFrames, 1000);
  EXPECT_EQ(e.firstFrame, 990);
  ASSERT_EQ(e.frames(), 10);
  EXPECT_EQ(e.samples, std::vector<std::int16_t>(x.begin() + 1980, x.end()));
  // A negative start moves to frame 0 while the length stays: 30 frames, or 60 samples, come back,
  // not the 10 that lie at or after 0 in the asked range.
  EXPECT_EQ(readExcerpt(dir.file("in.wav"), HeaderLayout::AnyChunks, -20, 30, e), ExcerptStatus::Read);
  EXPECT_EQ(e.firstFrame, 0);
  EXPECT_EQ(e.samples, std::vector<std::int16_t>(x.begin(), x.begin() + 60));
  EXPECT_EQ(readExcerpt(dir.file("none.wav"), HeaderLayout::AnyChunks, 0, 1, e), ExcerptStatus::NotOpened);
  // One channel instead of two: the file exists but its format is turned down, which is told apart
  // from a file that cannot be opened.
  test::writeFileBytes(dir.file("mono.wav"), test::WaveBuilder().format(1, 1, 16).samples(x).build());
  EXPECT_EQ(readExcerpt(dir.file("mono.wav"), HeaderLayout::AnyChunks, 0, 1, e), ExcerptStatus::Refused);

  // Twenty samples make 10 frames, so the file written below is 44 + 40 = 84 bytes, and asking for
  // 100 frames returns just these.
  const std::vector<std::int16_t> some(x.begin() + 10, x.begin() + 30);
  test::writeFileBytes(dir.file("out.wav"), stereoWaveBytes(some, 22050));
  // A plain header the passes' own rule reads, and nothing behind the samples.
  EXPECT_EQ(test::readFileBytes(dir.file("out.wav")).size(), 44 + 2 * some.size());
  EXPECT_EQ(readExcerpt(dir.file("out.wav"), HeaderLayout::Searched, 0, 100, e), ExcerptStatus::Read);
  EXPECT_EQ(e.sampleRate, 22050U);
  EXPECT_EQ(e.samples, some);
}

}  // namespace
}  // namespace vantelo
