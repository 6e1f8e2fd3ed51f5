// The pass in the wide mode: the same samples and regions as the repairer
// fed the whole file at once, whatever the blocks; nothing changed outside
// the regions it reports; stops and failures as in the spike mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/difference.h"
#include "engine/pass.h"
#include "engine/wide_repair.h"
#include "platform/file.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::PassRecorder;
using test::WaveBuilder;

// The tests compare these texts byte for byte with what the pass reports, so a change of wording
// in the program has to be made here too. A stopped pass is expected to end with kFinished, the
// same as a completed one.
constexpr const char* kFinished = "終了しました。";
constexpr const char* kWriteFailed = "ファイルの書き込みに失敗しました。";
constexpr const char* kReadFailed = "ファイルの読み込みに失敗しました。";
// The lengths, the stop points and the numbered reads below are all laid out for blocks of this
// many samples. It is even, so a block boundary never splits a left and right pair.
constexpr std::size_t kBlock = 65536;

// n interleaved samples of tones and noise, with clicks one to a hundred
// samples wide in one channel or both.
std::vector<std::int16_t> damagedMusic(std::size_t n, unsigned seed) {
  // The generator is seeded by the caller, so the same n and seed give the same damage on each run
  // and a failing case can be repeated.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 60.0);
  std::vector<std::int16_t> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The integer division gives both samples of a frame the same time; the (i % 2) below then
    // shifts the right channel's first tone by one radian, so the channels differ.
    const double t = static_cast<double>(i / 2);
    const double v = 3000 * std::sin(t * 0.031 + (i % 2)) + 1500 * std::sin(t * 0.0071) + noise(rng);
    x[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  constexpr int widths[] = {1, 3, 8, 25, 100};
  std::uniform_int_distribution<int> sign(0, 1);
  std::size_t w = 0;
  // The step is computed before w goes up, and its changing length keeps the clicks from falling
  // at a fixed distance. The bound leaves 200 frames after a start, room for the widest click of
  // 100, so the writes below stay inside x. The first start is frame 900, so an input of 2200
  // samples or fewer gets no click at all.
  for (std::size_t frame = 900; 2 * frame + 400 < n; frame += 2500 + 37 * (w % 11), ++w) {
    const int width = widths[w % std::size(widths)];
    // Widths repeat every 5 clicks and channels every 3, so 15 clicks in a row go through each
    // pairing of the two once.
    const int channels = static_cast<int>(w % 3);  // left, right, both
    const double height = (sign(rng) ? 1 : -1) * (9000.0 + 1000.0 * static_cast<double>(w % 7));
    for (int k = 0; k < width; ++k) {
      // The click starts at full height and decays: with width 100 the last sample, k = 99, still
      // has exp(-2.97), about 5% of it. With width 1 only the full height is added.
      const double v = height * std::exp(-3.0 * k / width);
      for (int c = 0; c < 2; ++c) {
        if (channels != 2 && channels != c) continue;
        std::int16_t& s = x[2 * (frame + static_cast<std::size_t>(k)) + static_cast<std::size_t>(c)];
        // The click is added to the music, not put in its place, and the sum can leave the 16-bit
        // range; without the clamp the conversion would wrap it to the other sign.
        s = static_cast<std::int16_t>(std::clamp(s + v, -32768.0, 32767.0));
      }
    }
  }
  return x;
}

// What the repairer gives for the whole input handed over at once.
struct WholeRepair {
  std::vector<std::int16_t> samples;
  std::vector<WideRegion> regions;
};

WholeRepair repairWhole(const std::vector<std::int16_t>& input, Sensitivity s) {
  WideRepairer repairer(s);
  // Despite its name this counts samples, rounded down to whole frames: 65535 gives 65534, and the
  // one left over is appended at the end without passing through the repairer.
  const std::size_t frames = input.size() - input.size() % 2;
  repairer.push(std::span<const std::int16_t>(input.data(), frames));
  repairer.finish();
  WholeRepair r;
  const auto ready = repairer.ready();
  // The samples are copied out before take() gives them up, and after finish(), so that the tail
  // the repairer was still holding back is among them.
  r.samples.assign(ready.begin(), ready.end());
  repairer.take(ready.size());
  repairer.takeRegions(r.regions);
  // The half frame at the end goes as it came.
  if (input.size() % 2 != 0) r.samples.push_back(input.back());
  return r;
}

// Records the regions as the pass reports them, with the count at each.
class RegionRecorder final : public ClickObserver {
public:
  // Keeps a reference to the recorder, which must outlive this object. The tests assign a new
  // PassRecorder to ui before they build this one, so the counts start fresh.
  explicit RegionRecorder(const PassRecorder& ui) : ui_(ui) {}
  void passStarted(std::uint32_t) override {}
  void clickFound(std::int32_t, std::int16_t, std::int16_t) override { ++clicks; }
  void regionFound(const WideRegion& region) override {
    regions.push_back(region);
    // Reads the count as it stands at this moment. The test wants k + 1 for region k, which holds
    // only if the pass shows the new count before it reports the region.
    countsAtReport.push_back(ui_.lastCount);
  }
  std::vector<WideRegion> regions;
  std::vector<std::int32_t> countsAtReport;
  int clicks = 0;

private:
  const PassRecorder& ui_;
};

bool sameRegions(const std::vector<WideRegion>& a, const std::vector<WideRegion>& b) {
  // The form of std::equal with both ends also compares the lengths, so a missing or extra region
  // at the end makes the lists differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const WideRegion& x, const WideRegion& y) {
    return x.start == y.start && x.end == y.end && x.channel == y.channel && x.before == y.before && x.after == y.after;
  });
}

// The file must be at least header bytes long, as the unsigned subtraction would otherwise wrap to
// a huge size. An odd byte at the end is dropped.
std::vector<std::int16_t> samplesAfterHeader(const std::vector<std::uint8_t>& file, std::size_t header) {
  std::vector<std::int16_t> s((file.size() - header) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Low byte first; the shift binds tighter than the or. Bytes 0x00 0x80 give 32768, which the
    // cast turns into -32768.
    s[i] = static_cast<std::int16_t>(file[header + 2 * i] | file[header + 2 * i + 1] << 8);
  }
  return s;
}

class WidePass : public ::testing::Test {
protected:
  std::string input() const { return dir.file("in.wav"); }
  std::string output() const { return dir.file("out.wav"); }
  std::string difference() const { return dir.file("diff.wav"); }

  // Results gather in ui, which is not cleared here: a test that runs more than one pass assigns a
  // new PassRecorder before each. The output path is handed over in detection too, so a test can
  // check that no file appears there.
  PassResult run(PassMode mode, Sensitivity s = Sensitivity::Mid, std::function<bool()> stop = {},
                 ClickObserver* clicks = nullptr, bool withDifference = false) {
    PassRequest request{mode, input(), output(), s};
    request.repair = RepairMode::Wide;
    request.clicks = clicks;
    if (withDifference) request.differencePath = difference();
    request.files = files;
    return runPass(request, stop, ui, ui);
  }

  // Keeps the builder in wave, so that tests can later compare the input and the header with what
  // was written. Old output files are removed, or a leftover from the previous case could pass for
  // a new one.
  void writeInput(const std::vector<std::int16_t>& samples) {
    wave = WaveBuilder();
    wave.samples(samples);
    test::writeFileBytes(input(), wave.build());
    ::unlink(output().c_str());
    ::unlink(difference().c_str());
  }

  test::TempDir dir;
  PassRecorder ui;
  FileOps* files = &systemFileOps();  // a failing disk, for a test that hands one in
  WaveBuilder wave;
};

TEST_F(WidePass, AcrossBlockBoundariesItEqualsTheRepairerFedTheWholeFile) {
  // Lengths around the block size and its multiples, odd ones included.
  const std::size_t lengths[] = {0, 1, 3, 2000, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 77, 3 * kBlock};
  unsigned seed = 1;
  for (std::size_t n : lengths) {
    for (Sensitivity s : {Sensitivity::Low, Sensitivity::High}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " sensitivity " << static_cast<int>(s));
      const auto samples = damagedMusic(n, seed++);
      const WholeRepair whole = repairWhole(samples, s);
      writeInput(samples);

      ui = PassRecorder();
      RegionRecorder detected(ui);
      const PassResult d = run(PassMode::Detect, s, {}, &detected);
      EXPECT_EQ(d.outcome, PassOutcome::Completed);
      EXPECT_EQ(d.count, static_cast<std::int32_t>(whole.regions.size()));
      EXPECT_TRUE(sameRegions(detected.regions, whole.regions));
      EXPECT_FALSE(fileExists(output()));

      ui = PassRecorder();
      RegionRecorder removed(ui);
      const PassResult r = run(PassMode::Remove, s, {}, &removed, true);
      ASSERT_EQ(r.outcome, PassOutcome::Completed);
      EXPECT_EQ(r.count, d.count);
      EXPECT_EQ(ui.lastCount, r.count);
      EXPECT_TRUE(sameRegions(removed.regions, whole.regions));
      EXPECT_EQ(removed.clicks, 0);  // regions only, no one-sample clicks
      // One count per region, reported with it.
      for (std::size_t k = 0; k < removed.countsAtReport.size(); ++k) {
        EXPECT_EQ(removed.countsAtReport[k], static_cast<std::int32_t>(k + 1));
      }

      const auto out = test::readFileBytes(output());
      const std::size_t header = wave.headerCopy().size();
      EXPECT_TRUE(out == test::withTrueSizes(out));
      // The temporary header vector lives until the whole expression ends, so its iterator stays
      // valid throughout the comparison.
      EXPECT_TRUE(std::equal(out.begin() + 4, out.begin() + static_cast<std::ptrdiff_t>(header) - 4,
                             wave.headerCopy().begin() + 4));
      const auto repaired = samplesAfterHeader(out, header);
      ASSERT_EQ(repaired, whole.samples);
      // Outside the reported regions every sample is the input's; inside,
      // the regions say exactly what was there and what is now.
      std::vector<bool> covered(n, false);
      for (const WideRegion& g : removed.regions) {
        ASSERT_EQ(g.before.size(), static_cast<std::size_t>(g.end - g.start));
        for (std::int64_t f = g.start; f < g.end; ++f) {
          // Regions count in frames of one channel, the file in interleaved samples: frame 900 of
          // channel 1 is sample 1801.
          const auto i = static_cast<std::size_t>(2 * f + g.channel);
          covered[i] = true;
          EXPECT_EQ(g.before[static_cast<std::size_t>(f - g.start)], samples[i]);
          EXPECT_EQ(g.after[static_cast<std::size_t>(f - g.start)], repaired[i]);
        }
      }
      const auto diff = samplesAfterHeader(test::readFileBytes(difference()), header);
      ASSERT_EQ(diff.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        if (!covered[i]) {
          ASSERT_EQ(repaired[i], samples[i]) << "sample " << i << " changed outside the regions";
        }
        ASSERT_EQ(diff[i], differenceOf(samples[i], repaired[i])) << "difference at " << i;
      }
      EXPECT_EQ(test::readFileBytes(input()), wave.build());
    }
  }
}

TEST_F(WidePass, FindsTheClicksOfEveryWidth) {
  // Not a measure of quality (the benchmark is): the mode must repair
  // something in each width, where the spike test repairs only the narrow.
  const auto samples = damagedMusic(2 * kBlock, 77);
  writeInput(samples);
  ui = PassRecorder();
  RegionRecorder regions(ui);
  ASSERT_EQ(run(PassMode::Detect, Sensitivity::High, {}, &regions).outcome, PassOutcome::Completed);
  std::int64_t widest = 0;
  // The end is exclusive, so the difference is the region's length in frames.
  for (const WideRegion& g : regions.regions) widest = std::max(widest, g.end - g.start);
  EXPECT_GT(regions.regions.size(), 10u);
  EXPECT_GE(widest, 20);
}

TEST_F(WidePass, PositionsFollowTheSpikeModesCadence) {
  struct Case {
    std::size_t n;
    std::int32_t interval;
  };
  // The interval is n / 300 rounded down: 299 gives 0, 301 gives 1, and 131077 gives 436.
  constexpr Case cases[] = {{299, 0}, {301, 1}, {90000, 300}, {2 * kBlock + 5, 436}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    writeInput(damagedMusic(c.n, 3));
    ui = PassRecorder();
    ASSERT_EQ(run(PassMode::Remove).outcome, PassOutcome::Completed);
    std::vector<std::int32_t> expected;
    // An interval of 0 starts at position 0 and steps by 1, since a step of 0 would never end. The
    // strict bound keeps n itself out: for 90000 the loop ends at 89700, and the push after it
    // adds 90000 just once.
    for (std::int32_t p = c.interval; p < static_cast<std::int32_t>(c.n); p += std::max(c.interval, 1)) {
      expected.push_back(p);
    }
    expected.push_back(static_cast<std::int32_t>(c.n));
    EXPECT_EQ(ui.positions, expected);
    EXPECT_EQ(ui.events.front(), "mode remove");
    EXPECT_EQ(ui.events[1], "range " + std::to_string(c.n));
    EXPECT_EQ(ui.events[2], "count 0");
    EXPECT_EQ(ui.events.back(), std::string("message ") + kFinished);
  }
}

TEST_F(WidePass, AStopIsSeenAtABlockEndAndWhatThatBlockMadeReadyIsNotWritten) {
  const auto samples = damagedMusic(4 * kBlock + 10, 11);
  const WholeRepair whole = repairWhole(samples, Sensitivity::Mid);
  writeInput(samples);
  // What is ready after each block, fed block by block.
  std::vector<std::size_t> readyAfter;
  {
    WideRepairer repairer(Sensitivity::Mid);
    std::size_t total = 0;
    // Only the four full blocks are fed, without finish(), so the totals leave out what the
    // repairer still holds back. Taking the ready samples each round makes the next ready() count
    // new ones only.
    for (std::size_t start = 0; start + kBlock <= samples.size(); start += kBlock) {
      repairer.push(std::span<const std::int16_t>(samples.data() + start, kBlock));
      total += repairer.ready().size();
      repairer.take(repairer.ready().size());
      readyAfter.push_back(total);
    }
  }
  for (int stopAt : {1, 3, 4}) {
    SCOPED_TRACE(stopAt);
    ::unlink(output().c_str());
    ui = PassRecorder();
    int checks = 0;
    const PassResult r = run(PassMode::Remove, Sensitivity::Mid, [&] { return ++checks == stopAt; });
    EXPECT_EQ(r.outcome, PassOutcome::Stopped);
    // The pass must ask once per block and not again after a yes.
    EXPECT_EQ(checks, stopAt);
    // The stop at check 3 discards what block 3 made ready, so the file holds the total after two
    // blocks, readyAfter[1]. At check 1 nothing but the header is there.
    const std::size_t written = stopAt == 1 ? 0 : readyAfter[static_cast<std::size_t>(stopAt - 2)];
    const auto out = test::readFileBytes(output());
    EXPECT_TRUE(out == test::withTrueSizes(out));
    const auto repaired = samplesAfterHeader(out, wave.headerCopy().size());
    EXPECT_EQ(repaired, std::vector<std::int16_t>(whole.samples.begin(), whole.samples.begin() + static_cast<std::ptrdiff_t>(written)));
    EXPECT_EQ(ui.messages, std::vector<std::string>{kFinished});
    // No final position.
    EXPECT_TRUE(ui.positions.empty() || ui.positions.back() < static_cast<std::int32_t>(samples.size()));
  }
}

TEST_F(WidePass, ReadAndWriteFailuresEndThePassAndCutTheOutput) {
  const auto samples = damagedMusic(3 * kBlock + 6, 21);
  const std::size_t header = WaveBuilder().samples(samples).headerCopy().size();
  auto failWrite = [](int n) { test::FileFaultPlan p; p.failWriteAt = n; return p; };
  auto shortWrite = [](int n) { test::FileFaultPlan p; p.shortWriteAt = n; return p; };
  auto failRead = [](int n) { test::FileFaultPlan p; p.failReadAt = n; return p; };
  auto shortRead = [](int n) { test::FileFaultPlan p; p.shortReadAt = n; return p; };
  struct Case {
    const char* name;
    PassMode mode;
    test::FileFaultPlan plan;
    PassOutcome outcome;
    const char* message;
    bool outputMade;
  };
  // Reads: 1 to 3 are the header, 4 on the blocks; writes: 1 to 3 the header copy, 4 on the samples.
  const Case cases[] = {
      {"header copy not written", PassMode::Remove, failWrite(2), PassOutcome::WriteFailed, kWriteFailed, false},
      {"first samples not written", PassMode::Remove, failWrite(4), PassOutcome::WriteFailed, kWriteFailed, true},
      {"later samples written short", PassMode::Remove, shortWrite(6), PassOutcome::WriteFailed, kWriteFailed, true},
      {"first block not read", PassMode::Remove, failRead(4), PassOutcome::ReadFailed, kReadFailed, true},
      {"third block read short", PassMode::Remove, shortRead(6), PassOutcome::ReadFailed, kReadFailed, true},
      {"detection, second block not read", PassMode::Detect, failRead(5), PassOutcome::ReadFailed, kReadFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeInput(samples);
    ui = PassRecorder();
    test::FileFaultPlan plan = c.plan;
    // Counted before the pass and again after it, so a file left open on a failure path shows up
    // as a difference.
    const int descriptors = test::openDescriptorCount();
    test::FaultyFiles faulty(plan);
    files = &faulty;
    const PassResult r = run(c.mode);
    // Put back before faulty goes out of scope at the end of this round, or files would point to a
    // destroyed object.
    files = &systemFileOps();
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(fileExists(output()), c.outputMade);
    if (c.outputMade) {
      const auto out = test::readFileBytes(output());
      EXPECT_TRUE(out == test::withTrueSizes(out));  // the header states what the file holds
      // Strictly shorter than a full output, which shows that the failure really cut the file.
      EXPECT_LT(out.size(), header + 2 * samples.size());
    }
    EXPECT_EQ(test::openDescriptorCount(), descriptors);
    EXPECT_EQ(test::readFileBytes(input()), wave.build());
  }
}

}  // namespace
}  // namespace vantelo
