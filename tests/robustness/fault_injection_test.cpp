// A failing disk under the passes: every read, write and commit of a
// multi-block removal fails or falls short in turn. The pass must stop with
// the right message, leave as a new output exactly what it wrote under a
// header that states it (or, with no whole header, leave the output's name
// as it was), leave an earlier output as it was, close every file and never
// touch the input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "engine/pass.h"
#include "engine/pass_worker.h"
#include "platform/file.h"
#include "support/file_faults.h"
#include "failing_allocation.h"
#include "robustness_support.h"
#include "support/temp_dir.h"
#include "wave/messages.h"

namespace vantelo {
namespace {

using test::kBlock;
using test::PassRecorder;
using test::WaveBuilder;

const char* modeName(PassMode mode) { return mode == PassMode::Detect ? "detect" : "remove"; }

// Three full blocks and a partial one: the header copy takes three writes
// (20 bytes, fmt body, data header) and the samples four.
class FaultTest : public ::testing::Test {
protected:
  FaultTest() {
    wave.samples(samples);
    complete = test::completeOutput(wave, samples);
  }

  std::string input() const { return dir.file("in.wav"); }
  std::string output() const { return dir.file("in_won.wav"); }

  // Runs one pass on a disk that fails as plan says; the recorder answers Yes. With
  // writeBehind, a removal of this short file writes its blocks behind on a
  // worker's thread, as a longer one does.
  PassResult run(PassMode mode, test::FileFaultPlan& plan, std::function<bool()> stop = {}) {
    ui = PassRecorder();
    ui.answers = {Answer::Yes};
    PassWorker worker(2);
    test::FaultyFiles files(plan);
    PassRequest request{mode, input(), output(), Sensitivity::Mid};
    request.files = &files;
    return runPass(request, stop, ui, ui, writeBehind ? &worker : nullptr);
  }

  bool writeBehind = false;

  test::TempDir dir;
  const std::vector<std::int16_t> samples = test::noiseWithClicks(3 * kBlock + 5, 11);
  WaveBuilder wave;
  std::vector<std::uint8_t> complete;
  PassRecorder ui;
};

TEST_F(FaultTest, EveryWriteFailingOrShortEndsTheRemovalWithANewOutputCutWhereItStopped) {
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "writing behind" : "writing in turn");
    writeBehind = behind;
    const std::size_t writes[] = {20, 16, 8, 2 * kBlock, 2 * kBlock, 2 * kBlock, 2 * 5};
    const std::vector<std::uint8_t> old(complete.size() + 1000, 0xAB);  // an earlier, longer file
    for (bool outputExisted : {false, true}) {
      for (int at = 1; at <= 7; ++at) {
        for (bool isShort : {false, true}) {
          SCOPED_TRACE(::testing::Message() << (isShort ? "short" : "failed") << " write " << at
                                            << (outputExisted ? " over an existing output" : " to a new output"));
          test::writeFileBytes(input(), wave.build());
          if (outputExisted) {
            test::writeFileBytes(output(), old);
          } else {
            ::unlink(output().c_str());
          }
          test::FileFaultPlan plan;
          (isShort ? plan.shortWriteAt : plan.failWriteAt) = at;
          const int descriptors = test::openDescriptorCount();

          const PassResult r = run(PassMode::Remove, plan);

          EXPECT_EQ(r.outcome, PassOutcome::WriteFailed);
          std::vector<std::string> messages{text::kWriteFailed};
          if (outputExisted) messages.insert(messages.begin(), text::kOverwrite);
          EXPECT_EQ(ui.messages, messages);
          EXPECT_EQ(plan.writes, at);  // nothing is written after the failure
          const std::size_t written =
              std::accumulate(writes, writes + at - 1, std::size_t{0}) + (isShort ? writes[at - 1] / 2 : 0);
          const std::size_t header = wave.headerCopy().size();
          if (outputExisted) {
            // The user agreed to a repaired copy in its place, not a fragment.
            EXPECT_TRUE(test::readFileBytes(output()) == old);
          } else if (written < header) {
            // No whole header, no wave file.
            EXPECT_FALSE(fileExists(output()));
          } else {
            // What was written is right and nothing more, but a sample cut in half.
            const auto out = test::readFileBytes(output());
            EXPECT_TRUE(out == test::partialOutput(complete, header + (written - header) / 2 * 2));
          }
          // Nothing left beside them.
          EXPECT_EQ(test::folderState(dir.path()).size(), written < header && !outputExisted ? 1u : 2u);
          EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "range " + std::to_string(samples.size())),
                    at > 3 ? 1 : 0);
          EXPECT_EQ(test::openDescriptorCount(), descriptors);
          EXPECT_TRUE(test::readFileBytes(input()) == wave.build());
        }
      }
    }
  }
}

TEST_F(FaultTest, EveryReadFailingOrShortEndsThePass) {
  // Reads 1 to 3 are the header (20 bytes, fmt body, data header), 4 to 7
  // the samples: in a removal 65538 (a block and the next block's first
  // two), 65536, 65536 and 3; in a detection one read a block, in any order.
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "writing behind" : "writing in turn");
    writeBehind = behind;
    for (PassMode mode : {PassMode::Detect, PassMode::Remove}) {
      for (int at = 1; at <= 7; ++at) {
        for (bool isShort : {false, true}) {
          SCOPED_TRACE(::testing::Message() << modeName(mode) << ", " << (isShort ? "short" : "failed") << " read "
                                            << at);
          test::writeFileBytes(input(), wave.build());
          ::unlink(output().c_str());
          test::FileFaultPlan plan;
          (isShort ? plan.shortReadAt : plan.failReadAt) = at;
          const int descriptors = test::openDescriptorCount();

          const PassResult r = run(mode, plan);

          if (mode == PassMode::Remove || at <= 3) {
            EXPECT_EQ(plan.reads, at);  // the pass reads no further
          } else {
            // A detection reads its blocks on two threads, up to 16 blocks
            // ahead (one a buffer): here every one of the file's four.
            EXPECT_LE(plan.reads, 7);
          }
          if (at <= 3) {
            // A header that cannot be read whole is refused before any output.
            EXPECT_EQ(r.outcome, PassOutcome::Refused);
            EXPECT_EQ(ui.messages, std::vector<std::string>{text::kUnsupportedWave});
            EXPECT_EQ(ui.events.size(), 2u);  // the mode and the message
            EXPECT_FALSE(fileExists(output()));
          } else {
            EXPECT_EQ(r.outcome, PassOutcome::ReadFailed);
            EXPECT_EQ(ui.messages, std::vector<std::string>{text::kReadFailed});
            EXPECT_EQ(ui.events.back(), std::string("message ") + text::kReadFailed);
            if (mode == PassMode::Remove) {
              // The blocks read whole before the failure are written, nothing else.
              const std::size_t written = wave.headerCopy().size() + 2 * kBlock * static_cast<std::size_t>(at - 4);
              EXPECT_TRUE(test::readFileBytes(output()) == test::partialOutput(complete, written));
            } else {
              EXPECT_FALSE(fileExists(output()));
            }
          }
          EXPECT_EQ(test::openDescriptorCount(), descriptors);
          EXPECT_TRUE(test::readFileBytes(input()) == wave.build());
        }
      }
    }
  }
}

TEST_F(FaultTest, AFailedCommitIsAWriteFailureAndLeavesTheEarlierFile) {
  // The new file takes the output's name at the end; when that fails, the
  // earlier file stays as it was, nothing is left beside it, and the user
  // must hear of it.
  for (bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "writing behind" : "writing in turn");
    writeBehind = behind;
    const std::vector<std::uint8_t> old(complete.size() + 1000, 0xAB);
    struct Case {
      const char* name;
      int failWriteAt;
      int stopAtCheck;  // 0: never
    };
    const Case cases[] = {
        {"removal ran to its end", 0, 0},
        {"stop at the second block end", 0, 2},
        {"a block write failed first", 5, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      test::writeFileBytes(input(), wave.build());
      test::writeFileBytes(output(), old);
      test::FileFaultPlan plan;
      plan.failCommitAt = 1;
      plan.failWriteAt = c.failWriteAt;
      int checks = 0;
      const int descriptors = test::openDescriptorCount();

      const PassResult r = run(PassMode::Remove, plan, [&] { return ++checks == c.stopAtCheck; });

      EXPECT_EQ(r.outcome, PassOutcome::WriteFailed);
      EXPECT_EQ(ui.messages, (std::vector<std::string>{text::kOverwrite, text::kWriteFailed}));
      // A failed pass does not try to put its file in the earlier one's place.
      EXPECT_EQ(plan.commits, c.failWriteAt == 0 ? 1 : 0);
      EXPECT_TRUE(test::readFileBytes(output()) == old);
      EXPECT_EQ(test::folderState(dir.path()).size(), 2u);
      EXPECT_EQ(test::openDescriptorCount(), descriptors);
      EXPECT_TRUE(test::readFileBytes(input()) == wave.build());
    }
  }
}

TEST_F(FaultTest, EveryWayOutClosesItsFilesAndLeavesTheInputAsItWas) {
  const std::vector<std::uint8_t> old(100, 0x5A);
  struct Case {
    const char* name;
    std::function<void(PassRequest&)> arrange;  // before the pass
    std::vector<PassMode> modes;
    PassOutcome outcome;
  };
  UniqueFile holder;  // another handle on some file, taken at the question
  const std::string text = dir.file("in.txt");
  const std::string mono = dir.file("mono.wav");
  test::writeFileBytes(text, wave.build());
  test::writeFileBytes(mono, WaveBuilder().format(1, 1, 16).samples({1, 2}).build());
  const std::vector<PassMode> both{PassMode::Detect, PassMode::Remove};
  const Case cases[] = {
      {"not a wave name", [&](PassRequest& r) { r.inputPath = text; }, both, PassOutcome::Refused},
      {"missing input", [&](PassRequest& r) { r.inputPath = dir.file("none.wav"); }, both, PassOutcome::OpenFailed},
      {"unsupported header", [&](PassRequest& r) { r.inputPath = mono; }, both, PassOutcome::Refused},
      {"overwrite declined", [&](PassRequest&) { test::writeFileBytes(output(), old); ui.answers = {Answer::No}; },
       {PassMode::Remove}, PassOutcome::Declined},
      {"output folder missing", [&](PassRequest& r) { r.outputPath = dir.file("missing/out.wav"); },
       {PassMode::Remove}, PassOutcome::OpenFailed},
      {"input held by another handle",
       [&](PassRequest&) {
         test::writeFileBytes(output(), old);
         ui.onQuestion = [&] { holder.reset(openExclusiveRead(input())); };
       },
       {PassMode::Remove}, PassOutcome::OpenFailed},
      {"output names the input", [&](PassRequest& r) { r.outputPath = r.inputPath; }, {PassMode::Remove},
       PassOutcome::OpenFailed},
      {"stop at the first block end", [](PassRequest&) {}, both, PassOutcome::Stopped},
      {"normal end", [](PassRequest&) {}, both, PassOutcome::Completed},
  };
  for (const Case& c : cases) {
    for (PassMode mode : c.modes) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << modeName(mode));
      test::writeFileBytes(input(), wave.build());
      ::unlink(output().c_str());
      ui = PassRecorder();
      ui.answers = {Answer::Yes};
      PassRequest request{mode, input(), output(), Sensitivity::Mid};
      c.arrange(request);
      const bool stop = c.outcome == PassOutcome::Stopped;
      const int descriptors = test::openDescriptorCount();

      const PassResult r = runPass(request, [&] { return stop; }, ui, ui);
      holder.reset();

      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(test::openDescriptorCount(), descriptors);
      EXPECT_TRUE(test::readFileBytes(input()) == wave.build());
      EXPECT_TRUE(test::readFileBytes(text) == wave.build());
      // Every way out tells the user something.
      EXPECT_FALSE(ui.messages.empty());
    }
  }
}

TEST_F(FaultTest, RunningOutOfMemoryEndsThePassAsTheNearestFailure) {
  // The pass's buffers are its one large allocation. Without them a
  // detection ends as a failed read; a removal, whose output is open and
  // has its header, as a failed write, the output holding that header.
  WaveBuilder oneBlock;
  oneBlock.samples(test::noiseWithClicks(1000, 3));
  struct Case {
    const char* name;
    PassMode mode;
    const WaveBuilder& input;
    PassOutcome outcome;
    const char* message;
  };
  const Case cases[] = {
      {"detect, one block", PassMode::Detect, oneBlock, PassOutcome::ReadFailed, text::kReadFailed},
      {"detect, several blocks", PassMode::Detect, wave, PassOutcome::ReadFailed, text::kReadFailed},
      {"remove, one block", PassMode::Remove, oneBlock, PassOutcome::WriteFailed, text::kWriteFailed},
      {"remove, several blocks", PassMode::Remove, wave, PassOutcome::WriteFailed, text::kWriteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFileBytes(input(), c.input.build());
    ::unlink(output().c_str());
    test::FileFaultPlan plan;  // nothing fails; it only counts
    const int descriptors = test::openDescriptorCount();
    test::failNextAllocationOfAtLeast(100000);
    const PassResult r = run(c.mode, plan);
    EXPECT_FALSE(test::allocationFailureArmed());
    test::failNextAllocationOfAtLeast(0);

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    if (c.mode == PassMode::Remove) {
      EXPECT_TRUE(test::readFileBytes(output()) == test::withTrueSizes(c.input.headerCopy()));
    } else {
      EXPECT_FALSE(fileExists(output()));
    }
    EXPECT_EQ(test::openDescriptorCount(), descriptors);
    EXPECT_TRUE(test::readFileBytes(input()) == c.input.build());
  }
}

TEST_F(FaultTest, RunningOutOfMemoryOnTheWorkerEndsThePassOnItsThreadAndTheWorkerGoesOn) {
  // A detection shares its blocks with the worker, which keeps the clicks
  // of each block it tests in a list: the first click it keeps allocates.
  // That failure must come back to the pass (on the worker's thread it
  // would end the program) and end it as a failed read, as the same
  // failure on the pass's thread does. The same worker then serves the
  // next passes of a batch, a detection and a removal writing behind.
  const std::vector<std::int16_t> many = test::noiseWithClicks(40 * kBlock + 5, 5);
  WaveBuilder longer;
  longer.samples(many);
  test::writeFileBytes(input(), longer.build());
  ::unlink(output().c_str());
  PassWorker worker;
  const auto runWith = [&](PassMode mode) {
    ui = PassRecorder();
    ui.answers = {Answer::Yes};
    return runPass(PassRequest{mode, input(), output(), Sensitivity::Mid}, {}, ui, ui, &worker);
  };
  const int descriptors = test::openDescriptorCount();
  // Which blocks the worker takes depends on the machine's timing; every
  // block has clicks, so the failure comes with the first one it tests.
  bool failedOnTheWorker = false;
  for (int attempt = 0; attempt < 20 && !failedOnTheWorker; ++attempt) {
    test::failNextAllocationOffThisThreadOfAtLeast(1);
    const PassResult r = runWith(PassMode::Detect);
    failedOnTheWorker = !test::allocationFailureArmed();
    test::failNextAllocationOfAtLeast(0);
    if (!failedOnTheWorker) continue;
    EXPECT_EQ(r.outcome, PassOutcome::ReadFailed);
    EXPECT_EQ(ui.messages, std::vector<std::string>{text::kReadFailed});
  }
  ASSERT_TRUE(failedOnTheWorker) << "the worker tested no block in 20 passes";
  EXPECT_EQ(test::openDescriptorCount(), descriptors);

  const PassResult detected = runWith(PassMode::Detect);
  EXPECT_EQ(detected.outcome, PassOutcome::Completed);
  EXPECT_EQ(detected.count, test::referenceRemove(many, thresholdsFor(Sensitivity::Mid)).count);
  const PassResult removed = runWith(PassMode::Remove);
  EXPECT_EQ(removed.outcome, PassOutcome::Completed);
  EXPECT_TRUE(test::readFileBytes(output()) == test::completeOutput(longer, many));
}

TEST_F(FaultTest, DetectionWritesNothing) {
  // An output of the derived name exists: detection neither asks about it
  // nor touches it, and makes no write or cut anywhere.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool stop;
  };
  const Case cases[] = {
      {"multi-block file", wave.build(), false},
      {"stopped at a block end", wave.build(), true},
      {"refused header", WaveBuilder().format(3, 2, 16).samples({1, 2}).build(), false},
      {"data running past the end", WaveBuilder().samples({1, 2}).dataSize(100).build(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFileBytes(input(), c.bytes);
    test::writeFileBytes(output(), std::vector<std::uint8_t>(64, 0x33));
    const test::FolderState before = test::folderState(dir.path());
    test::FileFaultPlan plan;  // nothing fails; it only counts
    const int descriptors = test::openDescriptorCount();

    run(PassMode::Detect, plan, [&] { return c.stop; });

    EXPECT_EQ(plan.writes, 0);
    EXPECT_EQ(plan.truncates, 0);
    EXPECT_EQ(plan.commits, 0);
    EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), text::kOverwrite), 0);
    EXPECT_EQ(test::differingEntries(before, test::folderState(dir.path())), std::vector<std::string>{});
    EXPECT_EQ(test::openDescriptorCount(), descriptors);
  }
}

}  // namespace
}  // namespace vantelo
