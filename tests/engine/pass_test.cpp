#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr const char* kFinished = "終了しました。";
constexpr const char* kOpenFailed = "ファイルのオープンに失敗しました。";
constexpr const char* kOverwrite = "書き込みファイルが既に存在します。オーバーライトしますか？";
constexpr std::size_t kBlock = 65536;

// One pass over a fixture file in a temporary folder.
class PassTest : public ::testing::Test {
protected:
  std::string input() const { return dir.file("in.wav"); }
  std::string output() const { return dir.file("in_won.wav"); }

  void writeInput(const WaveBuilder& wave) { test::writeFileBytes(input(), wave.build()); }

  PassResult run(PassMode mode, Sensitivity s = Sensitivity::Mid, std::function<bool()> stop = {},
                 PassWorker* worker = nullptr) {
    PassRequest request{mode, input(), output(), s};
    request.files = files;
    return runPass(request, stop, ui, ui, worker);
  }

  test::TempDir dir;
  PassRecorder ui;
  FileOps* files = &systemFileOps();  // a failing disk, for a test that hands one in
};

std::vector<std::int16_t> noiseWithClicks(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 400.0);
  std::uniform_int_distribution<std::size_t> where(0, n - 1);
  std::uniform_int_distribution<int> size(-32768, 32767);
  std::vector<std::int16_t> x(n);
  for (auto& s : x) s = static_cast<std::int16_t>(std::clamp(noise(rng), -32768.0, 32767.0));
  for (std::size_t c = 0; c < n / 500 + 1; ++c) x[where(rng)] = static_cast<std::int16_t>(size(rng));
  return x;
}

// The header copy with the sizes of what follows it, then the samples.
std::vector<std::uint8_t> expectedOutput(const WaveBuilder& wave, const std::vector<std::int16_t>& repaired) {
  std::vector<std::uint8_t> out = wave.headerCopy();
  const auto samples = test::sampleBytes(repaired);
  out.insert(out.end(), samples.begin(), samples.end());
  return test::withTrueSizes(out);
}

TEST_F(PassTest, StreamingAgreesWithTheWholeStreamAtEveryLengthAndSensitivity) {
  // Lengths around the block size and the read-ahead, where the blocks meet.
  const std::size_t lengths[] = {1, 2, 3, 41, 299, 300, 1000, kBlock - 1, kBlock, kBlock + 1, kBlock + 2, kBlock + 3,
                                 2 * kBlock, 2 * kBlock + 77, 3 * kBlock + 1};
  unsigned seed = 1;
  for (std::size_t n : lengths) {
    for (Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " sensitivity " << static_cast<int>(s));
      const auto samples = noiseWithClicks(n, seed++);
      const auto reference = test::referenceRemove(samples, thresholdsFor(s));
      WaveBuilder wave;
      wave.samples(samples);
      writeInput(wave);
      ::unlink(output().c_str());

      ui = PassRecorder();
      const PassResult detected = run(PassMode::Detect, s);
      EXPECT_EQ(detected.outcome, PassOutcome::Completed);
      EXPECT_EQ(detected.count, reference.count);
      EXPECT_FALSE(fileExists(output()));

      ui = PassRecorder();
      const PassResult removed = run(PassMode::Remove, s);
      EXPECT_EQ(removed.outcome, PassOutcome::Completed);
      EXPECT_EQ(removed.count, reference.count);
      EXPECT_EQ(ui.lastCount, reference.count);
      ASSERT_EQ(test::readFileBytes(output()), expectedOutput(wave, reference.repaired));
      EXPECT_EQ(test::readFileBytes(input()), wave.build());  // the input is never changed
    }
  }
}

TEST_F(PassTest, ClicksAtBlockEndsUseTheTrueNextSample) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::int16_t>> set;
    std::int32_t clicks;
  };
  const Case cases[] = {
      // Its next same-channel sample lies in the next block and makes a ramp, not a spike.
      {"ramp over the block end, left", {{kBlock - 2, 2000}, {kBlock, 4000}}, 0},
      {"ramp over the block end, right", {{kBlock - 1, 2000}, {kBlock + 1, 4000}}, 0},
      {"spike in the last slot", {{kBlock - 1, 5000}}, 1},
      {"spike in the first slot of the next block", {{kBlock, 5000}}, 1},
      {"spike in the first slot of the third block", {{2 * kBlock + 1, -5000}}, 1},
      // A repair in the last slots enters the next block's history.
      {"pulse across the block end", {{kBlock - 2, 5000}, {kBlock, 5000}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int16_t> samples(3 * kBlock, 0);
    for (auto [at, v] : c.set) samples[at] = v;
    const auto reference = test::referenceRemove(samples, thresholdsFor(Sensitivity::Mid));
    ASSERT_EQ(reference.count, c.clicks);
    WaveBuilder wave;
    wave.samples(samples);
    writeInput(wave);
    ::unlink(output().c_str());
    ui = PassRecorder();
    EXPECT_EQ(run(PassMode::Remove).count, c.clicks);
    EXPECT_EQ(test::readFileBytes(output()), expectedOutput(wave, reference.repaired));
  }
}

TEST_F(PassTest, TheLastSamplesMeetANextNeighbourOfZeroNotTheBytesAfterTheData) {
  // The bytes after the data read as samples would make the last sample a
  // ramp (4000 after 2000); they must not enter the test.
  std::vector<std::int16_t> samples(100, 0);
  samples[98] = 2000;
  WaveBuilder wave;
  wave.samples(samples).trailer(test::sampleBytes({0, 0, 4000, 4000}));
  writeInput(wave);
  EXPECT_EQ(run(PassMode::Detect).count, 1);
}

TEST_F(PassTest, FirstSamplesMeetAZeroHistory) {
  WaveBuilder wave;
  wave.samples(std::vector<std::int16_t>(64, 5000));
  writeInput(wave);
  EXPECT_EQ(run(PassMode::Remove).count, 2);
  const auto out = test::readFileBytes(output());
  std::vector<std::int16_t> expected(64, 5000);
  expected[0] = expected[1] = 2500;
  EXPECT_EQ(out, expectedOutput(wave, expected));
}

TEST_F(PassTest, ReportsInOrderForASmallFile) {
  WaveBuilder wave;
  wave.samples({0, 0, 5000, 0});
  writeInput(wave);
  run(PassMode::Remove);
  const std::vector<std::string> expected{
      "mode remove", "range 4",    "count 0",    "position 0", "position 1", "count 1",
      "position 2",  "position 3", "position 4", std::string("message ") + kFinished};
  EXPECT_EQ(ui.events, expected);
}

TEST_F(PassTest, AnEmptyDataChunk) {
  for (std::uint32_t size : {0u, 1u}) {
    SCOPED_TRACE(size);
    WaveBuilder wave;
    wave.samples({7}).dataSize(size);
    writeInput(wave);
    ::unlink(output().c_str());
    ui = PassRecorder();
    EXPECT_EQ(run(PassMode::Remove).outcome, PassOutcome::Completed);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"mode remove", "range 0", "count 0", "position 0",
                                                   std::string("message ") + kFinished}));
    EXPECT_EQ(test::readFileBytes(output()), test::withTrueSizes(wave.headerCopy()));
  }
}

TEST_F(PassTest, PositionCadence) {
  struct Case {
    std::size_t n;
    std::int32_t interval;
  };
  constexpr Case cases[] = {{299, 0}, {300, 1}, {601, 2}, {90000, 300}, {2 * kBlock + 5, 436}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    WaveBuilder wave;
    wave.samples(std::vector<std::int16_t>(c.n, 0));
    writeInput(wave);
    ui = PassRecorder();
    run(PassMode::Detect);
    std::vector<std::int32_t> expected;
    if (c.interval == 0) {
      for (std::int32_t p = 0; p < static_cast<std::int32_t>(c.n); ++p) expected.push_back(p);
    } else {
      for (std::int32_t p = c.interval; p < static_cast<std::int32_t>(c.n); p += c.interval) expected.push_back(p);
    }
    expected.push_back(static_cast<std::int32_t>(c.n));
    EXPECT_EQ(ui.positions, expected);
  }
}

TEST_F(PassTest, AStopIsSeenAtABlockEndAndTheBlockInHandIsNotWritten) {
  const auto samples = noiseWithClicks(4 * kBlock + 10, 99);
  WaveBuilder wave;
  wave.samples(samples);
  writeInput(wave);
  const auto reference = test::referenceRemove(samples, thresholdsFor(Sensitivity::Mid));
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "writing behind" : "writing in turn");
    ::unlink(output().c_str());
    ui = PassRecorder();
    PassWorker worker(2);
    int checks = 0;
    const PassResult r =
        run(PassMode::Remove, Sensitivity::Mid, [&] { return ++checks == 3; }, behind ? &worker : nullptr);
    EXPECT_EQ(r.outcome, PassOutcome::Stopped);
    EXPECT_EQ(checks, 3);
    std::vector<std::int16_t> written(reference.repaired.begin(), reference.repaired.begin() + 2 * kBlock);
    EXPECT_EQ(test::readFileBytes(output()), expectedOutput(wave, written));
    EXPECT_EQ(ui.events.back(), std::string("message ") + kFinished);
    EXPECT_NE(ui.positions.back(), static_cast<std::int32_t>(samples.size()));  // no final position
  }
}

TEST_F(PassTest, StopAtTheEndOfTheLastFullBlock) {
  WaveBuilder wave;
  wave.samples(std::vector<std::int16_t>(2 * kBlock, 0));
  writeInput(wave);
  int checks = 0;
  EXPECT_EQ(run(PassMode::Remove, Sensitivity::Mid, [&] { return ++checks == 2; }).outcome, PassOutcome::Stopped);
  EXPECT_EQ(test::readFileBytes(output()).size(), wave.headerCopy().size() + 2 * kBlock);
  EXPECT_LT(ui.positions.back(), static_cast<std::int32_t>(2 * kBlock));
}

TEST_F(PassTest, AStopIsNeverSeenInAFileShorterThanABlock) {
  WaveBuilder wave;
  wave.samples(std::vector<std::int16_t>(kBlock - 1, 0));
  writeInput(wave);
  int checks = 0;
  EXPECT_EQ(run(PassMode::Remove, Sensitivity::Mid, [&] { ++checks; return true; }).outcome, PassOutcome::Completed);
  EXPECT_EQ(checks, 0);
}

TEST_F(PassTest, ExactlyOneBlockIsWrittenWhole) {
  WaveBuilder wave;
  wave.samples(std::vector<std::int16_t>(kBlock, 3));
  writeInput(wave);
  EXPECT_EQ(run(PassMode::Remove).outcome, PassOutcome::Completed);
  EXPECT_EQ(test::readFileBytes(output()).size(), 44 + 2 * kBlock);
}

TEST_F(PassTest, OutputDropsOtherChunksAndStatesItsOwnSizes) {
  WaveBuilder wave;
  wave.chunkBeforeData("fact", {1, 0, 0, 0}).samples({1, 2, 3, 4}).dataSize(7).trailer({'L', 'I', 'S', 'T', 0, 0, 0, 0});
  writeInput(wave);
  EXPECT_EQ(run(PassMode::Remove).outcome, PassOutcome::Completed);
  const auto out = test::readFileBytes(output());
  const auto in = wave.build();
  ASSERT_EQ(out.size(), 44u + 6u);  // odd size: the last byte is not a sample
  // Byte for byte the input's header parts, but for the two sizes.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4, in.begin()));
  EXPECT_TRUE(std::equal(out.begin() + 8, out.begin() + 36, in.begin() + 8));  // WAVE and the fmt chunk
  EXPECT_EQ(std::string(out.begin() + 36, out.begin() + 40), "data");
  EXPECT_EQ(out[4], 50 - 8);  // the RIFF size: the file less 8, not the input's
  EXPECT_EQ(out[40], 6);      // the data size: the whole samples written, not the 7 stored
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 44, out.end()), test::sampleBytes({1, 2, 3}));
}

TEST_F(PassTest, OverwriteQuestion) {
  const std::vector<std::uint8_t> old(5000, 0xAB);  // longer than the new content
  WaveBuilder wave;
  wave.samples({1, 2, 3, 4});

  struct Case {
    const char* name;
    Answer answer;
    bool lockInput;  // another handle holds the input
    PassOutcome outcome;
    bool outputRewritten;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"yes", Answer::Yes, false, PassOutcome::Completed, true, {kOverwrite, kFinished}},
      {"no", Answer::No, false, PassOutcome::Declined, false, {kOverwrite}},
      {"yes, input cannot be opened", Answer::Yes, true, PassOutcome::OpenFailed, false, {kOverwrite, kOpenFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeInput(wave);
    test::writeFileBytes(output(), old);
    ui = PassRecorder();
    ui.answers = {c.answer};
    // The lock is taken after the header has been read, as another program
    // might between the two opens; here: the header read fails first unless
    // the lock is taken by a messenger hook, so lock through the recorder.
    UniqueFile holder;
    if (c.lockInput) {
      ui.onQuestion = [&] { holder.reset(openExclusiveRead(input())); };
    }
    EXPECT_EQ(run(PassMode::Remove).outcome, c.outcome);
    EXPECT_EQ(ui.messages, c.messages);
    if (c.outputRewritten) {
      EXPECT_EQ(test::readFileBytes(output()), expectedOutput(wave, {1, 2, 3, 4}));  // cut to the new length
    } else {
      EXPECT_EQ(test::readFileBytes(output()), old);
    }
  }
}

TEST_F(PassTest, AFailedPassLeavesAnEarlierOutputAsItWasAndAStopReplacesIt) {
  // The user agreed to a repaired copy in the earlier file's place: a pass
  // that fails leaves that file; one they stopped gives what it wrote, as a
  // new output does either way.
  const auto samples = noiseWithClicks(3 * kBlock + 5, 17);
  WaveBuilder wave;
  wave.samples(samples);
  const auto reference = test::referenceRemove(samples, thresholdsFor(Sensitivity::Mid));
  const std::vector<std::int16_t> firstBlock(reference.repaired.begin(), reference.repaired.begin() + kBlock);
  const std::vector<std::uint8_t> earlier(7000, 0xAB);
  struct Case {
    const char* name;
    test::FileFaultPlan plan;
    int stopAtCheck;  // 0: never
    PassOutcome outcome;
  };
  auto failWrite = [](int n) { test::FileFaultPlan p; p.failWriteAt = n; return p; };
  auto failRead = [](int n) { test::FileFaultPlan p; p.failReadAt = n; return p; };
  // Writes 1 to 3 are the header copy, 4 on the blocks; reads 4 on the samples.
  const Case cases[] = {
      {"second block not written", failWrite(5), 0, PassOutcome::WriteFailed},
      {"second block not read", failRead(5), 0, PassOutcome::ReadFailed},
      {"stopped after the first block", {}, 2, PassOutcome::Stopped},
  };
  for (const Case& c : cases) {
    for (bool existed : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (existed ? ", over an earlier output" : ", a new output"));
      writeInput(wave);
      ::unlink(output().c_str());
      if (existed) test::writeFileBytes(output(), earlier);
      ui = PassRecorder();
      ui.answers = {Answer::Yes};
      test::FileFaultPlan plan = c.plan;
      int checks = 0;
      test::FaultyFiles faulty(plan);
      files = &faulty;
      const PassResult r = run(PassMode::Remove, Sensitivity::Mid, [&] { return ++checks == c.stopAtCheck; });
      files = &systemFileOps();
      EXPECT_EQ(r.outcome, c.outcome);
      if (existed && c.outcome != PassOutcome::Stopped) {
        EXPECT_EQ(test::readFileBytes(output()), earlier);
      } else {
        EXPECT_EQ(test::readFileBytes(output()), expectedOutput(wave, firstBlock));
      }
      // Nothing is left beside them.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    }
  }
}

TEST_F(PassTest, AFileThatTakesTheOutputsNameMeanwhileKeepsIt) {
  // Two passes (two scripts, or take.wav and take.WAV in one batch) may
  // write one output at once. A new output replaces nothing, and an earlier
  // one is replaced only while it is the file the user agreed to overwrite;
  // otherwise the user hears that the output could not be had.
  WaveBuilder wave;
  wave.samples(noiseWithClicks(2 * kBlock + 5, 21));
  const std::vector<std::uint8_t> earlier(3000, 0xAB);
  const std::vector<std::uint8_t> theirs(4000, 0xCD);
  struct Case {
    const char* name;
    bool existed;  // an earlier output the user agreed to overwrite
    bool theirsAppears;  // else the earlier output is removed meanwhile
  };
  const Case cases[] = {
      {"a new output, another file appears", false, true},
      {"an earlier output replaced by another file", true, true},
      {"an earlier output removed", true, false},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (unnamed ? ", unnamed file" : ", hidden file"));
      writeInput(wave);
      ::unlink(output().c_str());
      if (c.existed) test::writeFileBytes(output(), earlier);
      ui = PassRecorder();
      ui.answers = {Answer::Yes};
      test::FileFaultPlan plan;
      plan.noUnnamedFiles = !unnamed;
      // Another program's doing at the first block end, mid-pass.
      const auto meanwhile = [&] {
        if (c.theirsAppears) {
          test::writeFileBytes(dir.file("theirs"), theirs);
          std::filesystem::rename(dir.file("theirs"), output());
        } else {
          std::filesystem::remove(output());
        }
        return false;
      };
      int checks = 0;
      test::FaultyFiles faulty(plan);
      files = &faulty;
      const PassResult r = run(PassMode::Remove, Sensitivity::Mid, [&] { return ++checks == 1 && meanwhile(); });
      files = &systemFileOps();
      if (c.theirsAppears) {
        EXPECT_EQ(r.outcome, PassOutcome::OpenFailed);
        EXPECT_EQ(r.error, EEXIST);
        EXPECT_EQ(ui.messages.back(), kOpenFailed);
        EXPECT_EQ(ui.lastPath, output());
        EXPECT_EQ(ui.lastError, EEXIST);
        EXPECT_EQ(test::readFileBytes(output()), theirs);
      } else {
        EXPECT_EQ(r.outcome, PassOutcome::Completed);
        EXPECT_EQ(test::readFileBytes(output()).size(), 44 + 2 * (2 * kBlock + 5));
      }
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    }
  }
}

TEST_F(PassTest, TheOutputIsFlushedToTheDiskUnlessTheCallerTradesThatForSpeed) {
  WaveBuilder wave;
  wave.samples({1, 2, 3, 4});
  writeInput(wave);
  for (bool flush : {true, false}) {
    SCOPED_TRACE(flush ? "flushed" : "not flushed");
    ::unlink(output().c_str());
    ui = PassRecorder();
    test::FileFaultPlan plan;
    test::FaultyFiles faulty(plan);
    files = &faulty;
    PassRequest request{PassMode::Remove, input(), output(), Sensitivity::Mid};
    request.flushOutput = flush;
    request.files = files;
    EXPECT_EQ(runPass(request, {}, ui, ui).outcome, PassOutcome::Completed);
    files = &systemFileOps();
    EXPECT_EQ(plan.flushes, flush ? 1 : 0);
    EXPECT_EQ(test::readFileBytes(output()), expectedOutput(wave, {1, 2, 3, 4}));
  }
}

TEST_F(PassTest, OutputNamingTheInputItselfLeavesItUnchanged) {
  WaveBuilder wave;
  wave.samples({0, 0, 5000, 0});
  writeInput(wave);
  ui.answers = {Answer::Yes};
  PassRequest request{PassMode::Remove, input(), input(), Sensitivity::Mid};
  EXPECT_EQ(runPass(request, {}, ui, ui).outcome, PassOutcome::OpenFailed);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{kOverwrite, kOpenFailed}));
  EXPECT_EQ(test::readFileBytes(input()), wave.build());
}

TEST_F(PassTest, OutputsThatCannotBeCreated) {
  WaveBuilder wave;
  wave.samples({1, 2});
  writeInput(wave);
  ASSERT_EQ(::mkdir(dir.file("folder.wav").c_str(), 0700), 0);
  for (const std::string& out : {std::string(), dir.file("folder.wav"), dir.file("missing/x.wav")}) {
    SCOPED_TRACE(out);
    ui = PassRecorder();
    PassRequest request{PassMode::Remove, input(), out, Sensitivity::Mid};
    EXPECT_EQ(runPass(request, {}, ui, ui).outcome, PassOutcome::OpenFailed);
    EXPECT_EQ(ui.messages, std::vector<std::string>{kOpenFailed});
    EXPECT_EQ(ui.events.size(), 2u);  // setMode and the message
  }
}

TEST_F(PassTest, ADeclinedOverwriteIsToldFromAFileThatCouldNotBeOpenedWithTheReasonTold) {
  // A caller acts on the difference (a script retries a file another pass
  // holds, and not one the user kept), so the result says which it was and
  // why, as the message did.
  WaveBuilder wave;
  wave.samples({1, 2, 3, 4});
  const std::vector<std::uint8_t> old(100, 0x5A);
  const std::string folder = dir.file("folder.wav");
  const std::string difference = dir.file("difference.wav");
  UniqueFile holder;  // another open of some file
  struct Case {
    const char* name;
    std::function<void(PassRequest&)> arrange;  // before the pass
    PassOutcome outcome;
    int error;
  };
  const Case cases[] = {
      {"output's overwrite declined", [&](PassRequest&) { test::writeFileBytes(output(), old); },
       PassOutcome::Declined, 0},
      {"difference's overwrite declined",
       [&](PassRequest& r) {
         test::writeFileBytes(difference, old);
         r.differencePath = difference;
       },
       PassOutcome::Declined, 0},
      {"input missing", [&](PassRequest& r) { r.inputPath = dir.file("none.wav"); }, PassOutcome::OpenFailed, ENOENT},
      {"input held by another open", [&](PassRequest&) { holder.reset(openExclusiveRead(input())); },
       PassOutcome::OpenFailed, EBUSY},
      {"input held by another open once the output is open",
       [&](PassRequest&) {
         test::writeFileBytes(output(), old);
         ui.answers = {Answer::Yes};
         ui.onQuestion = [&] { holder.reset(openExclusiveRead(input())); };
       },
       PassOutcome::OpenFailed, EBUSY},
      {"output's folder missing", [&](PassRequest& r) { r.outputPath = dir.file("missing/out.wav"); },
       PassOutcome::OpenFailed, ENOENT},
      {"output a folder", [&](PassRequest& r) { r.outputPath = folder; }, PassOutcome::OpenFailed, EISDIR},
      {"output held by another open",
       [&](PassRequest&) {
         test::writeFileBytes(output(), old);
         ui.answers = {Answer::Yes};
         holder.reset(openExclusiveRead(output()));
       },
       PassOutcome::OpenFailed, EBUSY},
      {"difference a folder", [&](PassRequest& r) { r.differencePath = folder; }, PassOutcome::OpenFailed, EISDIR},
  };
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeInput(wave);
    ::unlink(output().c_str());
    ::unlink(difference.c_str());
    ui = PassRecorder();  // answers No unless a case says otherwise
    PassRequest request{PassMode::Remove, input(), output(), Sensitivity::Mid};
    c.arrange(request);

    const PassResult r = runPass(request, {}, ui, ui);
    holder.reset();

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.error, c.error);
    if (c.outcome == PassOutcome::Declined) {
      EXPECT_EQ(ui.messages, std::vector<std::string>{kOverwrite});
    } else {
      EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), kOpenFailed), 1);
      // The reason the message gave (an input that cannot be opened is then
      // told as no file to process, with none).
      if (ui.messages.back() == kOpenFailed) {
        EXPECT_EQ(ui.lastError, c.error);
      }
    }
    if (fileExists(output())) {
      EXPECT_EQ(test::readFileBytes(output()), old);  // nothing written over
    }
  }
}

TEST_F(PassTest, RefusalsShowTheirMessagesAndMakeNoReportButTheMode) {
  struct Case {
    const char* name;
    std::string path;
    PassOutcome outcome;
    std::vector<std::string> messages;
  };
  test::writeFileBytes(dir.file("bad.wav"), WaveBuilder().format(1, 1, 16).build());
  test::writeFileBytes(dir.file("good.txt"), WaveBuilder().build());
  const Case cases[] = {
      {"not a wave name", dir.file("good.txt"), PassOutcome::Refused, {"指定したファイルはWaveファイルではありません。"}},
      {"empty path", "", PassOutcome::Refused, {"指定したファイルはWaveファイルではありません。"}},
      {"unsupported header", dir.file("bad.wav"), PassOutcome::Refused,
       {"指定したファイルはこのプログラムで処理できるWaveファイルではありません。"}},
      // Told as a refusal too, but nothing in the file was refused.
      {"missing file", dir.file("none.wav"), PassOutcome::OpenFailed,
       {kOpenFailed, "指定したファイルはこのプログラムで処理できるWaveファイルではありません。"}},
  };
  for (const Case& c : cases) {
    for (PassMode mode : {PassMode::Detect, PassMode::Remove}) {
      SCOPED_TRACE(c.name);
      ui = PassRecorder();
      PassRequest request{mode, c.path, output(), Sensitivity::Mid};
      EXPECT_EQ(runPass(request, {}, ui, ui).outcome, c.outcome);
      EXPECT_EQ(ui.messages, c.messages);
      EXPECT_EQ(ui.events.size(), 1 + c.messages.size());
      EXPECT_FALSE(fileExists(output()));
    }
  }
}

TEST_F(PassTest, OneWorkerServesManyPassesInTurn) {
  // A batch keeps one worker for all its files: a pass that ended on a
  // failed read or a stop leaves nothing behind that the next one meets.
  const auto samples = noiseWithClicks(5 * kBlock + 3, 17);
  WaveBuilder wave;
  wave.samples(samples);
  const auto reference = test::referenceRemove(samples, thresholdsFor(Sensitivity::Mid));
  const auto small = noiseWithClicks(1000, 18);
  WaveBuilder smallWave;
  smallWave.samples(small);
  const auto smallReference = test::referenceRemove(small, thresholdsFor(Sensitivity::Mid));

  struct Step {
    const char* name;
    PassMode mode;
    const WaveBuilder& input;
    int failReadAt;  // 0: none
    int stopAtCheck;  // 0: never
    PassOutcome outcome;
  };
  const Step steps[] = {
      {"detect", PassMode::Detect, wave, 0, 0, PassOutcome::Completed},
      {"detect, third block not read", PassMode::Detect, wave, 6, 0, PassOutcome::ReadFailed},
      {"remove", PassMode::Remove, wave, 0, 0, PassOutcome::Completed},
      {"remove, stopped", PassMode::Remove, wave, 0, 2, PassOutcome::Stopped},
      {"remove, second block not read", PassMode::Remove, wave, 5, 0, PassOutcome::ReadFailed},
      {"remove a one-block file", PassMode::Remove, smallWave, 0, 0, PassOutcome::Completed},
      {"remove again", PassMode::Remove, wave, 0, 0, PassOutcome::Completed},
      {"detect again", PassMode::Detect, wave, 0, 0, PassOutcome::Completed},
  };
  PassWorker worker(2);  // the removals write behind
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    writeInput(step.input);
    ::unlink(output().c_str());
    ui = PassRecorder();
    test::FileFaultPlan plan;
    plan.failReadAt = step.failReadAt;
    test::FaultyFiles faulty(plan);
    files = &faulty;
    int checks = 0;
    PassRequest request{step.mode, input(), output(), Sensitivity::Mid};
    request.files = files;
    const PassResult r = runPass(request, [&] { return ++checks == step.stopAtCheck; }, ui, ui, &worker);
    files = &systemFileOps();
    EXPECT_EQ(r.outcome, step.outcome);
    if (step.outcome != PassOutcome::Completed) continue;
    const bool isSmall = &step.input == &smallWave;
    EXPECT_EQ(r.count, isSmall ? smallReference.count : reference.count);
    if (step.mode == PassMode::Remove) {
      EXPECT_EQ(test::readFileBytes(output()), expectedOutput(step.input, isSmall ? smallReference.repaired : reference.repaired));
    }
  }
}

TEST_F(PassTest, AStopIsSeenWhileAHostileChunkListIsWalked) {
  // Nearly 2 GiB of empty chunks of 8 bytes each after the RIFF header (a
  // sparse file): walking them all takes many seconds, so the walk must
  // look for a stop as it goes. It ends there as after a stop at a block
  // end, with nothing read or opened beyond the header.
  const std::vector<std::uint8_t> riff = {'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0x7E, 'W', 'A', 'V', 'E'};
  test::writeFileBytes(input(), riff);
  ASSERT_EQ(::truncate(input().c_str(), 0x7EFFFFF8), 0);
  int checks = 0;
  PassRequest request{PassMode::Detect, input(), output(), Sensitivity::Mid};
  request.layout = HeaderLayout::AnyChunks;
  const PassResult r = runPass(request, [&] { return ++checks > 0; }, ui, ui);
  EXPECT_EQ(r.outcome, PassOutcome::Stopped);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(ui.messages, std::vector<std::string>{kFinished});
  const std::vector<std::string> events = {"mode detect", std::string("message ") + kFinished};
  EXPECT_EQ(ui.events, events);
}

// Records where the clicks are, as the click list of the command line does.
class ClickRecorder final : public ClickObserver {
public:
  void passStarted(std::uint32_t) override {}
  void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) override {
    indexes.push_back(static_cast<std::size_t>(index));
    values.push_back({before, after});
  }
  std::vector<std::size_t> indexes;
  std::vector<std::pair<std::int16_t, std::int16_t>> values;
};

TEST_F(PassTest, DetectionOnTwoThreadsMakesTheDecisionsOfOneSampleAfterAnother) {
  // A detection tests blocks ahead on two threads, each against the
  // samples before it as they were read; a click repaired among the last 40
  // samples of a block changes the next block's true history, which must
  // then be tested again. At every other block end, a spike in the block's
  // last left sample hides, until it is repaired, a click two samples into
  // the next block (its jump counts into the window); at the others, clicks
  // at random among the last 40 samples. The detection must report exactly
  // what the removal (which tests one block after another) reports, and
  // both must agree with the plain reference.
  std::mt19937 rng(31);
  std::normal_distribution<double> noise(0.0, 200.0);
  std::uniform_int_distribution<int> tail(0, 39);
  std::uniform_int_distribution<int> size(3000, 32000);
  std::vector<std::int16_t> samples(9 * kBlock + 123);
  for (auto& v : samples) v = static_cast<std::int16_t>(noise(rng));
  for (std::size_t b = 1; b < 9; ++b) {
    const std::size_t end = b * kBlock;
    if (b % 2 == 0) {
      for (int c = 0; c < 3; ++c) samples[end - 1 - static_cast<std::size_t>(tail(rng))] = static_cast<std::int16_t>(size(rng));
      continue;
    }
    for (std::size_t i = end - 64; i < end + 64; i += 2) samples[i] = 0;  // a quiet left channel
    samples[end - 2] = 20000;
    samples[end + 2] = 3000;
    samples[end + 1001] = 25000;  // found by either test: the first one's repair must be taken back
  }
  WaveBuilder wave;
  wave.samples(samples);
  writeInput(wave);
  PassWorker worker;

  for (Sensitivity sensitivity : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
    SCOPED_TRACE(static_cast<int>(sensitivity));
    const auto reference = test::referenceRemove(samples, thresholdsFor(sensitivity));
    std::vector<std::string> events[2];
    ClickRecorder clicks[2];
    for (PassMode mode : {PassMode::Detect, PassMode::Remove}) {
      ui = PassRecorder();
      ::unlink(output().c_str());
      ClickRecorder& recorder = clicks[mode == PassMode::Remove];
      PassRequest request{mode, input(), output(), sensitivity};
      request.clicks = &recorder;
      const PassResult r = runPass(request, {}, ui, ui, &worker);
      ASSERT_EQ(r.outcome, PassOutcome::Completed);
      EXPECT_EQ(r.count, reference.count);
      EXPECT_EQ(recorder.indexes, reference.clickIndexes);
      events[mode == PassMode::Remove] = std::vector<std::string>(ui.events.begin() + 1, ui.events.end());
    }
    EXPECT_EQ(events[0], events[1]);
    EXPECT_EQ(clicks[0].values, clicks[1].values);
    EXPECT_EQ(test::readFileBytes(output()), expectedOutput(wave, reference.repaired));
  }
}

TEST_F(PassTest, WriteAndReadFailuresStopThePassAndCutTheOutput) {
  const auto samples = noiseWithClicks(3 * kBlock + 5, 5);
  WaveBuilder wave;
  wave.samples(samples);
  const std::size_t header = wave.headerCopy().size();
  constexpr std::size_t kNoOutput = 0;

  struct Case {
    const char* name;
    test::FileFaultPlan plan;
    PassOutcome outcome;
    const char* message;
    std::size_t outputSize;  // kNoOutput: no file of the output's name
    bool rangeReported;
  };
  auto failWrite = [](int n) { test::FileFaultPlan p; p.failWriteAt = n; return p; };
  auto shortWrite = [](int n) { test::FileFaultPlan p; p.shortWriteAt = n; return p; };
  auto failRead = [](int n) { test::FileFaultPlan p; p.failReadAt = n; return p; };
  auto shortRead = [](int n) { test::FileFaultPlan p; p.shortReadAt = n; return p; };
  // Reads: 1 to 3 are the header (20 bytes, fmt body, data header), 4 on the samples.
  // A header copy that is not written whole gives no output at all.
  const Case cases[] = {
      {"header bytes not written", failWrite(1), PassOutcome::WriteFailed, "ファイルの書き込みに失敗しました。", kNoOutput, false},
      {"fmt body written short", shortWrite(2), PassOutcome::WriteFailed, "ファイルの書き込みに失敗しました。", kNoOutput, false},
      {"data header not written", failWrite(3), PassOutcome::WriteFailed, "ファイルの書き込みに失敗しました。", kNoOutput, false},
      {"second block not written", failWrite(5), PassOutcome::WriteFailed, "ファイルの書き込みに失敗しました。", header + 2 * kBlock, true},
      {"second block written short", shortWrite(5), PassOutcome::WriteFailed, "ファイルの書き込みに失敗しました。", header + 3 * kBlock, true},
      {"last partial block not written", failWrite(7), PassOutcome::WriteFailed, "ファイルの書き込みに失敗しました。", header + 6 * kBlock, true},
      {"first block not read", failRead(4), PassOutcome::ReadFailed, "ファイルの読み込みに失敗しました。", header, true},
      {"third block read short", shortRead(6), PassOutcome::ReadFailed, "ファイルの読み込みに失敗しました。", header + 4 * kBlock, true},
      // The first block's write fails while the second block's read fails
      // too: the earlier failure, the write, is the one reported.
      {"first block not written, second not read",
       [] { test::FileFaultPlan p; p.failWriteAt = 4; p.failReadAt = 5; return p; }(), PassOutcome::WriteFailed,
       "ファイルの書き込みに失敗しました。", header, true},
  };
  for (const Case& c : cases) {
    for (bool behind : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (behind ? ", writing behind" : ", writing in turn"));
      writeInput(wave);
      ::unlink(output().c_str());
      ui = PassRecorder();
      test::FileFaultPlan plan = c.plan;
      PassWorker worker(2);
      const int descriptors = test::openDescriptorCount();
      test::FaultyFiles faulty(plan);
      files = &faulty;
      const PassResult r = run(PassMode::Remove, Sensitivity::Mid, {}, behind ? &worker : nullptr);
      files = &systemFileOps();
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
      if (c.outputSize == kNoOutput) {
        EXPECT_FALSE(fileExists(output()));
      } else {
        const auto out = test::readFileBytes(output());
        EXPECT_EQ(out.size(), c.outputSize);
        EXPECT_TRUE(out == test::withTrueSizes(out));  // the header states what the file holds
      }
      EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "range " + std::to_string(samples.size())),
                c.rangeReported ? 1 : 0);
      EXPECT_EQ(test::openDescriptorCount(), descriptors);
      EXPECT_EQ(test::readFileBytes(input()), wave.build());
    }
  }
}

}  // namespace
}  // namespace vantelo
