// What another program can do to the files while a pass waits at the
// overwrite question, or between two blocks: cut the input, hold it, replace
// it, take the output's folder away or put something else in the output's
// place. Each time the pass must end with a clear message and change nothing
// but what it was asked to write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "engine/pass.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "robustness_support.h"
#include "support/temp_dir.h"
#include "wave/messages.h"

namespace vantelo {
namespace {

using test::kBlock;
using test::PassRecorder;
using test::WaveBuilder;

class OtherProcessTest : public ::testing::Test {
protected:
  OtherProcessTest() {
    wave.samples(samples);
    complete = test::completeOutput(wave, samples);
    std::filesystem::create_directory(dir.file("out"));
  }

  std::string input() const { return dir.file("in.wav"); }
  std::string output() const { return dir.file("out/in_won.wav"); }
  std::string outputName() const { return "out/in_won.wav"; }

  test::TempDir dir;
  // Three blocks and a partial one.
  const std::vector<std::int16_t> samples = test::noiseWithClicks(3 * kBlock + 5, 23);
  WaveBuilder wave;
  std::vector<std::uint8_t> complete;
};

void cutFile(const std::string& path, std::size_t length) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
}

TEST_F(OtherProcessTest, ChangesWhileTheRemovalWaitsAtTheOverwriteQuestion) {
  const std::vector<std::uint8_t> old(5000, 0xAB);
  const std::size_t dataOffset = wave.dataOffset();
  UniqueFile holder;  // the other program's handle

  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    PassOutcome outcome;
    const char* message;
  };
  const Case cases[] = {
      // A failed pass leaves the earlier output as it was.
      {"input cut to half its data", [&] { cutFile(input(), dataOffset + samples.size()); }, PassOutcome::ReadFailed,
       text::kReadFailed},
      {"input cut to nothing", [&] { cutFile(input(), 0); }, PassOutcome::ReadFailed, text::kReadFailed},
      {"input cut inside its header", [&] { cutFile(input(), 30); }, PassOutcome::ReadFailed, text::kReadFailed},
      {"input held by another open", [&] { holder.reset(openExclusiveRead(input())); }, PassOutcome::OpenFailed,
       text::kOpenFailed},
      {"input replaced by a folder",
       [&] {
         ASSERT_EQ(::unlink(input().c_str()), 0);
         ASSERT_EQ(::mkdir(input().c_str(), 0700), 0);
       },
       PassOutcome::OpenFailed, text::kOpenFailed},
      {"input replaced by a pipe",
       [&] {
         ASSERT_EQ(::unlink(input().c_str()), 0);
         ASSERT_EQ(::mkfifo(input().c_str(), 0600), 0);
       },
       PassOutcome::OpenFailed, text::kOpenFailed},
      {"output's folder removed",
       [&] {
         ASSERT_EQ(::unlink(output().c_str()), 0);
         ASSERT_EQ(::rmdir(dir.file("out").c_str()), 0);
       },
       PassOutcome::OpenFailed, text::kOpenFailed},
      {"output replaced by a folder",
       [&] {
         ASSERT_EQ(::unlink(output().c_str()), 0);
         ASSERT_EQ(::mkdir(output().c_str(), 0700), 0);
       },
       PassOutcome::OpenFailed, text::kOpenFailed},
      {"output held by another open", [&] { holder.reset(openExclusiveRead(output())); }, PassOutcome::OpenFailed,
       text::kOpenFailed},
      // The output's open then holds the input itself, so the input's open fails
      // before anything is written through the link.
      {"output replaced by a link to the input",
       [&] {
         ASSERT_EQ(::unlink(output().c_str()), 0);
         ASSERT_EQ(::symlink(input().c_str(), output().c_str()), 0);
       },
       PassOutcome::OpenFailed, text::kOpenFailed},
      {"output replaced by a second name of the input",
       [&] {
         ASSERT_EQ(::unlink(output().c_str()), 0);
         ASSERT_EQ(::link(input().c_str(), output().c_str()), 0);
       },
       PassOutcome::OpenFailed, text::kOpenFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.file("out"));
    test::writeFileBytes(input(), wave.build());
    test::writeFileBytes(output(), old);
    PassRecorder ui;
    ui.answers = {Answer::Yes};
    test::FolderState meanwhile;  // as the other program left the folder
    ui.onQuestion = [&] {
      c.meanwhile();
      meanwhile = test::folderState(dir.path());
    };
    const int descriptors = test::openDescriptorCount();

    const PassResult r = runPass(PassRequest{PassMode::Remove, input(), output(), Sensitivity::Mid}, {}, ui, ui);
    holder.reset();

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{text::kOverwrite, c.message}));
    // The result carries the reason the message gave.
    EXPECT_EQ(r.error, ui.lastError);
    EXPECT_EQ(test::openDescriptorCount(), descriptors);
    // Nothing changed since the other program's doing: a failed pass
    // leaves the earlier output as it was.
    EXPECT_EQ(test::differingEntries(meanwhile, test::folderState(dir.path())), std::vector<std::string>{});
  }
}

TEST_F(OtherProcessTest, InputCutBetweenTwoBlocks) {
  // The stop query at the first block end is the moment. A detection may
  // have read up to 16 blocks ahead by then, so the input has 20 and the cut
  // goes into the eighteenth: its read fails whatever the reader's timing.
  const std::vector<std::int16_t> longer = test::noiseWithClicks(20 * kBlock + 5, 29);
  WaveBuilder wave20;
  wave20.samples(longer);
  const auto complete20 = test::completeOutput(wave20, longer);
  const std::size_t cutAt = wave20.dataOffset() + 2 * (17 * kBlock + 100);
  const std::vector<std::uint8_t> earlier(3000, 0xAB);
  struct Case {
    PassMode mode;
    bool outputExisted;
  };
  for (const Case c : {Case{PassMode::Detect, false}, Case{PassMode::Remove, false}, Case{PassMode::Remove, true}}) {
    SCOPED_TRACE(c.mode == PassMode::Detect ? "detect" : c.outputExisted ? "remove over an earlier output" : "remove");
    std::filesystem::remove_all(dir.file("out"));
    std::filesystem::create_directories(dir.file("out"));
    test::writeFileBytes(input(), wave20.build());
    if (c.outputExisted) test::writeFileBytes(output(), earlier);
    PassRecorder ui;
    ui.answers = {Answer::Yes};
    test::FolderState meanwhile;
    int checks = 0;
    auto stop = [&] {
      if (++checks == 1) {
        cutFile(input(), cutAt);
        meanwhile = test::folderState(dir.path());
      }
      return false;
    };
    const int descriptors = test::openDescriptorCount();

    const PassResult r = runPass(PassRequest{c.mode, input(), output(), Sensitivity::Mid}, stop, ui, ui);

    EXPECT_EQ(r.outcome, PassOutcome::ReadFailed);
    EXPECT_EQ(ui.messages.back(), text::kReadFailed);
    // The user hears why: the input is shorter than when its header was read.
    EXPECT_EQ(ui.lastPath, input());
    EXPECT_EQ(ui.lastError, kErrorFileShrank);
    EXPECT_EQ(checks, 17);
    EXPECT_EQ(test::openDescriptorCount(), descriptors);
    test::FolderState expected = meanwhile;
    if (c.mode == PassMode::Remove && !c.outputExisted) {
      // The blocks read whole are written; nothing of the cut-off one.
      expected[outputName()] =
          test::fileState(test::partialOutput(complete20, wave20.headerCopy().size() + 2 * 17 * kBlock));
    }
    // An earlier output stays as it was.
    EXPECT_EQ(test::differingEntries(expected, test::folderState(dir.path())), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vantelo
