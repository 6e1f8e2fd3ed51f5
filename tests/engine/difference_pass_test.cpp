// The difference a removal writes beside its output: input minus output,
// with the output's header, under the output's own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/difference.h"
#include "engine/pass.h"
#include "engine/pass_worker.h"
#include "platform/file.h"
#include "support/file_faults.h"
#include "support/reference_engine.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::PassRecorder;
using test::WaveBuilder;

// The message texts the pass is expected to show, compared whole: finished; the file to write
// exists, overwrite it?; writing failed; opening failed.
constexpr const char* kFinished = "終了しました。";
constexpr const char* kOverwrite = "書き込みファイルが既に存在します。オーバーライトしますか？";
constexpr const char* kWriteFailed = "ファイルの書き込みに失敗しました。";
constexpr const char* kOpenFailed = "ファイルのオープンに失敗しました。";
// Samples in one block of the pass; the sizes expected of cut files are counted in it, so it must
// equal the engine's own block.
constexpr std::size_t kBlock = 65536;

// The recorder's messages, with the file each is about.
class PathsHeard final : public Messenger {
public:
  explicit PathsHeard(PassRecorder& recorder) : recorder_(recorder) {}
  Answer messageBox(const std::string& text, Buttons buttons) override { return recorder_.messageBox(text, buttons); }
  // The recorder gives the answer, as for a message without a file, so a question takes its reply
  // from ui.answers; only the path is kept here.
  Answer fileMessageBox(const std::string& path, int, const std::string& text, Buttons buttons) override {
    paths.push_back(path);
    return recorder_.messageBox(text, buttons);
  }
  std::vector<std::string> paths;

private:
  PassRecorder& recorder_;
};

// Samples are little-endian: the bytes 18 FC give 0xFC18, which the cast turns into −1000. The
// file must be at least header bytes long, as the unsigned subtraction would wrap below that.
std::vector<std::int16_t> samplesAfterHeader(const std::vector<std::uint8_t>& file, std::size_t header) {
  std::vector<std::int16_t> s((file.size() - header) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(file[header + 2 * i] | file[header + 2 * i + 1] << 8);
  }
  return s;
}

class DifferencePass : public ::testing::Test {
protected:
  std::string input() const { return dir.file("in.wav"); }
  std::string output() const { return dir.file("out.wav"); }
  std::string difference() const { return dir.file("diff.wav"); }

  // Each run gets a fresh PathsHeard, so its paths are this run's alone, while ui goes on
  // collecting; a test that runs more than once resets ui in between.
  PassResult run(std::function<bool()> stop = {}, PassWorker* worker = nullptr) {
    PassRequest request{PassMode::Remove, input(), output(), Sensitivity::Mid};
    request.differencePath = difference();
    request.files = files;
    heard = std::make_unique<PathsHeard>(ui);
    return runPass(request, stop, ui, *heard, worker);
  }

  test::TempDir dir;
  PassRecorder ui;
  std::unique_ptr<PathsHeard> heard;
  FileOps* files = &systemFileOps();  // a failing disk, for a test that hands one in
};

// The true difference can need 17 bits: 32767 − (−32768) = 65535 is held at 32767. 32767 − (−1) =
// 32768 and −2 − 32767 = −32769 each miss the range by one, while −32768 − 0 just fits.
TEST(Difference, SaturatesToSixteenBits) {
  constexpr struct {
    std::int16_t input, output, difference;
  } cases[] = {{100, 40, 60}, {40, 100, -60}, {32767, -32768, 32767}, {-32768, 32767, -32768}, {7, 7, 0},
               {-32768, 0, -32768}, {32767, -1, 32767}, {-2, 32767, -32768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.input << " - " << c.output);
    EXPECT_EQ(differenceOf(c.input, c.output), c.difference);
  }
}

TEST_F(DifferencePass, IsTheInputMinusTheOutputAtEveryLengthAndZeroOutsideTheClicks) {
  const std::size_t lengths[] = {0, 1, 3, 1000, kBlock, kBlock + 3, 3 * kBlock + 77};
  unsigned seed = 5;
  for (std::size_t n : lengths) {
    SCOPED_TRACE(n);
    std::mt19937 rng(seed++);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::vector<std::int16_t> samples(n);
    for (auto& s : samples) s = static_cast<std::int16_t>(noise(rng));
    // The bound is written i + 50 < n because n − 50 would wrap for the short lengths. The odd
    // step 777 makes i alternate between even and odd, so spikes of −30000 (at 50) and 30000 (at
    // 827) fall in the two channels in turn.
    for (std::size_t i = 50; i + 50 < n; i += 777) samples[i] = static_cast<std::int16_t>(i % 2 ? 30000 : -30000);
    // A click whose difference saturates: the top of the range between
    // neighbours at the bottom.
    if (n > 1000) {
      // The repair of x[900] halves x[898] and x[902] to −16384 each and gives −32768, so the
      // difference of 65535 is cut to 32767.
      for (std::size_t i = 860; i < 960; ++i) samples[i] = -32768;
      samples[900] = 32767;
    }
    WaveBuilder wave;
    wave.samples(samples);
    test::writeFileBytes(input(), wave.build());
    ::unlink(output().c_str());
    ::unlink(difference().c_str());
    ui = PassRecorder();
    const auto reference = test::referenceRemove(samples, thresholdsFor(Sensitivity::Mid));
    const PassResult r = run();
    ASSERT_EQ(r.outcome, PassOutcome::Completed);
    EXPECT_EQ(r.count, reference.count);

    const auto out = test::readFileBytes(output());
    const auto diff = test::readFileBytes(difference());
    const std::size_t header = wave.headerCopy().size();
    ASSERT_EQ(diff.size(), out.size());
    // The output's header, byte for byte.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(header), diff.begin()));
    const auto repaired = samplesAfterHeader(out, header);
    const auto taken = samplesAfterHeader(diff, header);
    ASSERT_EQ(taken.size(), n);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(taken[i], differenceOf(samples[i], repaired[i])) << "sample " << i;
      nonZero += taken[i] != 0;
    }
    // A click changes one sample at most, so more non-zero differences than clicks would mean a
    // trace left outside them.
    EXPECT_LE(nonZero, static_cast<std::size_t>(reference.count));
    if (n > 1000) {
      EXPECT_EQ(taken[900], 32767);
    }
    // The output itself is what it is without a difference.
    EXPECT_EQ(repaired, reference.repaired);
  }
}

TEST_F(DifferencePass, ASpikePassWithoutADifferenceReportsExactlyAsBefore) {
  // The difference adds its question and nothing else to the reports.
  WaveBuilder wave;
  // The 5000 at index 2 is counted although it has neither a full window behind it nor a sample
  // two places on.
  wave.samples({0, 0, 5000, 0});
  test::writeFileBytes(input(), wave.build());
  run();
  // run() asks for a difference, yet no event here is its own: neither file exists, so no question
  // is put. The count of 1 comes before position 2, the click's own index.
  const std::vector<std::string> expected{
      "mode remove", "range 4",    "count 0",    "position 0", "position 1", "count 1",
      "position 2",  "position 3", "position 4", std::string("message ") + kFinished};
  EXPECT_EQ(ui.events, expected);
}

TEST_F(DifferencePass, FollowsTheOutputsRules) {
  WaveBuilder wave;
  wave.samples({1, 2, 3, 4});
  // 300 bytes cannot be mistaken for a new difference, which is 44 + 4 · 2 = 52 bytes long.
  const std::vector<std::uint8_t> old(300, 0xCD);
  struct Case {
    const char* name;
    bool differenceExists;
    Answer answer;
    PassOutcome outcome;
    bool differenceWritten;
    bool outputWritten;
    std::vector<std::string> messages;
  };
  // The output is removed before each case, so the overwrite question can only be about the
  // difference. The first case would answer No, and completes because nothing is asked.
  const Case cases[] = {
      {"new", false, Answer::No, PassOutcome::Completed, true, true, {kFinished}},
      {"existing, yes", true, Answer::Yes, PassOutcome::Completed, true, true, {kOverwrite, kFinished}},
      // Declined: neither file is touched, as when the output's question is.
      {"existing, no", true, Answer::No, PassOutcome::Declined, false, false, {kOverwrite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFileBytes(input(), wave.build());
    ::unlink(output().c_str());
    ::unlink(difference().c_str());
    if (c.differenceExists) test::writeFileBytes(difference(), old);
    ui = PassRecorder();
    ui.answers = {c.answer};
    EXPECT_EQ(run().outcome, c.outcome);
    EXPECT_EQ(ui.messages, c.messages);
    if (c.differenceWritten) {
      EXPECT_EQ(test::readFileBytes(difference()).size(), 44u + 8u);
    } else {
      EXPECT_EQ(test::readFileBytes(difference()), old);
    }
    // After No the output must not exist either, so the question has to come before the output is
    // created.
    EXPECT_EQ(fileExists(output()), c.outputWritten);
    if (c.differenceExists) {
      EXPECT_EQ(heard->paths.front(), difference());  // the question names it
    }
  }

  // A difference that names the input: the input cannot be opened, and stays.
  test::writeFileBytes(input(), wave.build());
  ui = PassRecorder();
  // Even a Yes must not let the pass write over its own input. runPass is called directly below
  // because run() would set its own difference path.
  ui.answers = {Answer::Yes};
  PassRequest request{PassMode::Remove, input(), output(), Sensitivity::Mid};
  request.differencePath = input();
  ::unlink(output().c_str());
  EXPECT_EQ(runPass(request, {}, ui, ui).outcome, PassOutcome::OpenFailed);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{kOverwrite, kOpenFailed}));
  EXPECT_EQ(test::readFileBytes(input()), wave.build());
  EXPECT_FALSE(fileExists(output()));
}

TEST_F(DifferencePass, AStopAndAFailedWriteCutBothFilesWithTrueHeaders) {
  std::vector<std::int16_t> samples(3 * kBlock + 5);
  std::mt19937 rng(9);
  std::normal_distribution<double> noise(0.0, 300.0);
  for (auto& s : samples) s = static_cast<std::int16_t>(noise(rng));
  for (std::size_t i = 100; i < samples.size(); i += 901) samples[i] = 25000;
  WaveBuilder wave;
  wave.samples(samples);
  const std::size_t header = wave.headerCopy().size();
  constexpr std::size_t kNone = 0;
  constexpr std::size_t kBlockBytes = 2 * kBlock;

  struct Case {
    const char* name;
    // Checks are counted from 1, so 0 never stops the pass.
    int stopAtCheck;
    int failWriteAt;  // writes: 1-3 the output's header, 4-6 the difference's, then a block of each in turn
    PassOutcome outcome;
    std::string messagePath;
    std::size_t outputSize, differenceSize;  // kNone: no file of that name
  };
  // The third check comes with two blocks of each file written, and the third block is dropped.
  // Write 9 is the output's second block and 10 the difference's, so failing 10 leaves two blocks
  // in the output and one in the difference.
  const Case cases[] = {
      {"stopped at the third block's end", 3, 0, PassOutcome::Stopped, input(), header + 2 * kBlockBytes,
       header + 2 * kBlockBytes},
      // The output has its header and nothing more; the difference, not
      // whole, is not made at all.
      {"difference header not written", 0, 5, PassOutcome::WriteFailed, difference(), header, kNone},
      {"second block of the difference not written", 0, 10, PassOutcome::WriteFailed, difference(),
       header + 2 * kBlockBytes, header + kBlockBytes},
      // Seen at the next block's end, when the difference has taken one more.
      {"second block of the output not written", 0, 9, PassOutcome::WriteFailed, output(), header + kBlockBytes,
       header + 2 * kBlockBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFileBytes(input(), wave.build());
    ::unlink(output().c_str());
    ::unlink(difference().c_str());
    ui = PassRecorder();
    test::FileFaultPlan plan;
    plan.failWriteAt = c.failWriteAt;
    test::FaultyFiles faulty(plan);
    files = &faulty;
    int checks = 0;
    // Taken before the run and compared after it, so a file left open on a stop or a failure
    // shows.
    const int descriptors = test::openDescriptorCount();
    const PassResult r = run([&] { return ++checks == c.stopAtCheck; });
    // faulty ends with this turn of the loop; the pointer goes back before the assertions, one of
    // which can leave the test.
    files = &systemFileOps();
    EXPECT_EQ(r.outcome, c.outcome);
    ASSERT_FALSE(heard->paths.empty());
    EXPECT_EQ(heard->paths.back(), c.messagePath);
    EXPECT_EQ(ui.messages.back(), c.outcome == PassOutcome::Stopped ? kFinished : kWriteFailed);
    for (const auto& [path, size] : {std::pair{output(), c.outputSize}, std::pair{difference(), c.differenceSize}}) {
      SCOPED_TRACE(path);
      if (size == kNone) {
        EXPECT_FALSE(fileExists(path));
        continue;
      }
      const auto bytes = test::readFileBytes(path);
      EXPECT_EQ(bytes.size(), size);
      // Equality holds only when the sizes in the header already match the data that the cut left
      // in the file.
      EXPECT_TRUE(bytes == test::withTrueSizes(bytes));
    }
    EXPECT_EQ(test::openDescriptorCount(), descriptors);
  }
}

}  // namespace
}  // namespace vantelo
