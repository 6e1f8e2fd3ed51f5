// The file systems recordings live on, mounted from an image (exFAT through
// FUSE as desktops mount SD cards, and vfat where the kernel has it): they
// ignore letter case, give each spelling of a name its own inode number
// (exFAT through FUSE), make no unnamed file and cannot rename without
// replacing. Skipped, saying why, where no image can be mounted (not root,
// no loop device, no driver).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>

#include "engine/pass.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "platform/hidden_name.h"
#include "robustness_support.h"
#include "support/mounted_image.h"
#include "support/temp_dir.h"
#include "wave/messages.h"
#include "wave/output_file.h"

namespace vantelo {
namespace {

using test::MountedImage;
using test::namesIn;
using test::PassRecorder;
using test::WaveBuilder;

class FileSystemTest : public ::testing::TestWithParam<MountedImage::Kind> {
protected:
  void SetUp() override {
    if (!image.mounted()) GTEST_SKIP() << MountedImage::name(GetParam()) << ": " << image.notMountedBecause();
    wave.samples(test::noiseWithClicks(3 * test::kBlock + 5, 31));
    complete = test::completeOutput(wave, test::noiseWithClicks(3 * test::kBlock + 5, 31));
  }

  // A fresh folder for each case: FUSE keeps a name it has looked up for a
  // moment after another spelling of it is removed.
  std::string folder(const std::string& name) {
    const std::string path = image.file(name);
    std::filesystem::create_directory(path);
    return path;
  }

  MountedImage image{GetParam()};
  WaveBuilder wave;
  std::vector<std::uint8_t> complete;
};

TEST_P(FileSystemTest, AnotherSpellingOfTheInputIsRefusedBeforeAnythingIsWritten) {
  // The lock and the inode numbers see two files; the file system one.
  struct Case {
    const char* input;   // in the case's folder "m"
    const char* output;  // relative to the case's folder
  };
  const Case cases[] = {
      {"take.wav", "m/TAKE.WAV"},
      {"take.wav", "m/Take.Wav"},
      {"take.wav", "M/take.wav"},  // the folder spelled otherwise
      {"take.wav", "M/TAKE.wav"},
      {"TAKE.wav", "m/take.wav"},  // the input spelled otherwise
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.input << " as " << c.output);
    const std::string base = folder("case" + std::to_string(++n));
    std::filesystem::create_directory(base + "/m");
    test::writeFileBytes(base + "/m/take.wav", wave.build());
    const std::string input = base + "/m/" + c.input;
    const std::string output = base + "/" + c.output;
    PassRecorder ui;
    ui.answers = {Answer::Yes};

    const PassResult r = runPass(PassRequest{PassMode::Remove, input, output, Sensitivity::Mid}, {}, ui, ui);

    EXPECT_EQ(r.outcome, PassOutcome::OpenFailed);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{text::kOverwrite, text::kOpenFailed}));
    EXPECT_EQ(ui.lastPath, output);
    EXPECT_EQ(ui.lastError, kErrorNamesInput);
    EXPECT_EQ(r.error, kErrorNamesInput);
    EXPECT_TRUE(test::readFileBytes(base + "/m/take.wav") == wave.build());
    EXPECT_EQ(namesIn(base + "/m"), std::vector<std::string>{"take.wav"});
  }
}

TEST_P(FileSystemTest, ARemovalReplacesAnEarlierOutputAndLeavesNothingBeside) {
  const std::string base = folder("plain");
  test::writeFileBytes(base + "/take.wav", wave.build());
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an earlier output" : "a new output");
    if (existed) test::writeFileBytes(base + "/take_won.wav", std::vector<std::uint8_t>(5000, 0xAB));
    PassRecorder ui;
    ui.answers = {Answer::Yes};
    const PassResult r =
        runPass(PassRequest{PassMode::Remove, base + "/take.wav", base + "/take_won.wav", Sensitivity::Mid}, {}, ui, ui);
    EXPECT_EQ(r.outcome, PassOutcome::Completed);
    EXPECT_TRUE(test::readFileBytes(base + "/take_won.wav") == complete);
    EXPECT_EQ(namesIn(base), (std::vector<std::string>{"take.wav", "take_won.wav"}));
  }
}

TEST_P(FileSystemTest, HiddenFilesKilledPassesLeftUnderAnotherSpellingAreRemoved) {
  // What a pass killed while it wrote "TAKE_WON.WAV" or "take_won.wav" left
  // (unlocked, as a killed pass leaves it): the next removal to that output,
  // however spelled, takes them away.
  const std::string base = folder("stale");
  test::writeFileBytes(base + "/take.wav", wave.build());
  const std::vector<std::uint8_t> partial(3000, 0xAB);
  test::writeFileBytes(base + "/.TAKE_WON.WAV.abc123", partial);
  test::writeFileBytes(base + "/.take_won.wav.k7m2q9", partial);
  // Another output's are not this one's.
  test::writeFileBytes(base + "/.TAKE_WIN.WAV.abc123", partial);
  PassRecorder ui;
  const PassResult r =
      runPass(PassRequest{PassMode::Remove, base + "/take.wav", base + "/take_won.wav", Sensitivity::Mid}, {}, ui, ui);
  EXPECT_EQ(r.outcome, PassOutcome::Completed);
  EXPECT_TRUE(test::readFileBytes(base + "/take_won.wav") == complete);
  EXPECT_EQ(namesIn(base), (std::vector<std::string>{".TAKE_WIN.WAV.abc123", "take.wav", "take_won.wav"}));
}

TEST_P(FileSystemTest, AFileThatTakesTheOutputsNameMeanwhileKeepsIt) {
  // Under another spelling too. These file systems cannot rename without
  // replacing: the name is claimed first.
  struct Case {
    const char* name;
    bool existed;
    const char* theirs;  // the name another program writes meanwhile
  };
  const Case cases[] = {
      {"a new output", false, "out.wav"},
      {"a new output, another spelling", false, "OUT.WAV"},
      {"an earlier output replaced", true, "Out.wav"},
  };
  const std::vector<std::uint8_t> earlier(3000, 0xAB);
  const std::vector<std::uint8_t> theirs(4000, 0xCD);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = folder("appears" + std::to_string(++n));
    if (c.existed) test::writeFileBytes(base + "/out.wav", earlier);
    PassRecorder ui;
    ui.answers = {Answer::Yes};
    WaveInfo info;
    const auto bytes = wave.build();
    MemoryByteSource source(bytes);
    ASSERT_TRUE(parseWaveHeader(source, info));
    OutputFile out = openOutputFile(base + "/out.wav", ui);
    ASSERT_TRUE(out.isOpen());
    ASSERT_TRUE(writeHeaderCopy(out, info));
    if (c.existed) std::filesystem::remove(base + "/out.wav");
    test::writeFileBytes(base + "/" + c.theirs, theirs);
    EXPECT_FALSE(closeOutputFile(out));
    EXPECT_TRUE(out.nameTaken());
    EXPECT_TRUE(test::readFileBytes(base + "/" + c.theirs) == theirs);
    EXPECT_EQ(namesIn(base), std::vector<std::string>{c.theirs});
  }
}

TEST_P(FileSystemTest, LongNamesTakeAnOutput) {
  // A hidden file's name is longer than the output's, and here every
  // output is written under one.
  std::string japanese;
  for (int i = 0; i < 83; ++i) japanese += "録";
  int n = 0;
  for (const std::string& name : {std::string(246, 'a') + ".wav", japanese + ".wav"}) {
    for (bool existed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << name.size() << " bytes" << (existed ? ", over an earlier output" : ""));
      const std::string base = folder("long" + std::to_string(++n));
      test::writeFileBytes(base + "/in.wav", wave.build());
      if (existed) test::writeFileBytes(base + "/" + name, std::vector<std::uint8_t>(5000, 0xAB));
      PassRecorder ui;
      ui.answers = {Answer::Yes};
      const PassResult r =
          runPass(PassRequest{PassMode::Remove, base + "/in.wav", base + "/" + name, Sensitivity::Mid}, {}, ui, ui);
      EXPECT_EQ(r.outcome, PassOutcome::Completed) << ui.messages.back() << " " << systemErrorText(ui.lastError);
      EXPECT_TRUE(test::readFileBytes(base + "/" + name) == complete);
      std::vector<std::string> expected{"in.wav", name};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(namesIn(base), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Images, FileSystemTest,
                         ::testing::Values(MountedImage::Kind::ExFat, MountedImage::Kind::Vfat),
                         [](const auto& info) { return std::string(MountedImage::name(info.param)); });

TEST(CaseKeepingFileSystem, TwoSpellingsAreTwoFiles) {
  // Where letter case counts, TAKE.WAV beside take.wav is a file of its own:
  // no refusal on a guess.
  test::TempDir dir;
  WaveBuilder wave;
  wave.samples({1, 2, 3, 4});
  test::writeFileBytes(dir.file("take.wav"), wave.build());
  test::writeFileBytes(dir.file("TAKE.WAV"), std::vector<std::uint8_t>(100, 0xAB));
  PassRecorder ui;
  ui.answers = {Answer::Yes};
  const PassResult r =
      runPass(PassRequest{PassMode::Remove, dir.file("take.wav"), dir.file("TAKE.WAV"), Sensitivity::Mid}, {}, ui, ui);
  EXPECT_EQ(r.outcome, PassOutcome::Completed);
  EXPECT_TRUE(test::readFileBytes(dir.file("take.wav")) == wave.build());
  EXPECT_EQ(test::readFileBytes(dir.file("TAKE.WAV")).size(), 44u + 8u);
}

TEST(CaseKeepingFileSystem, AnotherSpellingsHiddenFilesAreAnotherOutputs) {
  // Where letter case counts, ".TAKE_WON.WAV.abc123" belongs to the output
  // "TAKE_WON.WAV", a file of its own: the stale files of "take_won.wav" are
  // only those under its own spelling, and one a running pass holds stays.
  test::TempDir dir;
  const std::vector<std::uint8_t> partial(3000, 0xAB);
  for (const char* name : {".TAKE_WON.WAV.abc123", ".take_won.wav.abc123", ".take_won.wav.held01"}) {
    test::writeFileBytes(dir.file(name), partial);
  }
  UniqueFile held(::open(dir.file(".take_won.wav.held01").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held.isOpen());
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  const HiddenNames names(dir.path(), "take_won.wav");
  EXPECT_TRUE(names.matches(".take_won.wav.abc123"));
  EXPECT_FALSE(names.matchesOtherSpelling(".TAKE_WON.WAV.abc123"));
  names.removeStale();
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{".TAKE_WON.WAV.abc123", ".take_won.wav.held01"}));
}

}  // namespace
}  // namespace vantelo
