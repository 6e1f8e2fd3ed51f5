#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "wave/output_file.h"
#include "wave/wave_header.h"

namespace vantelo {
namespace {

using test::namesIn;
using test::WaveBuilder;

class OutputFileTest : public ::testing::Test {
protected:
  OutputFileTest() {
    wave.samples({1, -1, 2, -2, 3, -3});
    const auto bytes = wave.build();
    MemoryByteSource source(bytes);
    EXPECT_TRUE(parseWaveHeader(source, info));
  }

  std::string path() const { return dir.file("out.wav"); }

  // Opens the output, answering Yes should it exist.
  OutputFile open() {
    ui.answers = {Answer::Yes};
    return openOutputFile(path(), ui, {}, *files);
  }

  test::TempDir dir;
  WaveBuilder wave;
  WaveInfo info;
  test::PassRecorder ui;
  FileOps* files = &systemFileOps();  // a failing disk, for a test that hands one in
  const std::vector<std::uint8_t> old = std::vector<std::uint8_t>(100, 0x55);
};

TEST_F(OutputFileTest, AnEarlierFileStaysWholeUntilTheNewOneTakesItsPlace) {
  test::writeFileBytes(path(), old);
  {
    OutputFile out = open();
    ASSERT_TRUE(out.isOpen());
    // The earlier file is held: another open of it (the input's) fails.
    EXPECT_LT(openExclusiveRead(path()), 0);
    ASSERT_TRUE(writeHeaderCopy(out, info));
    const std::int16_t samples[] = {1, -1, 2, -2, 3, -3};
    ASSERT_TRUE(writeSamples(out, samples, 6));
    EXPECT_EQ(test::readFileBytes(path()), old);  // nothing shows before the close
    EXPECT_TRUE(closeOutputFile(out));
  }
  EXPECT_EQ(test::readFileBytes(path()), wave.build());
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(ui.messages.size(), 1u);  // the question
}

TEST_F(OutputFileTest, NoWholeHeaderLeavesTheNameAsItWas) {
  struct Case {
    const char* name;
    bool existed;
    std::size_t headerBytes;  // of the header copy written before the close
  };
  const Case cases[] = {
      {"new, nothing written", false, 0},
      {"new, half a header", false, 22},
      {"existing, nothing written", true, 0},
      {"existing, half a header", true, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path());
    if (c.existed) test::writeFileBytes(path(), old);
    {
      OutputFile out = open();
      ASSERT_TRUE(out.isOpen());
      ASSERT_TRUE(out.write(wave.headerCopy().data(), c.headerBytes));
      EXPECT_EQ(closeOutputFile(out), c.headerBytes == 0);
    }
    if (c.existed) {
      EXPECT_EQ(test::readFileBytes(path()), old);
    } else {
      EXPECT_FALSE(fileExists(path()));
    }
    EXPECT_EQ(namesIn(dir.path()).size(), c.existed ? 1u : 0u);
  }
}

TEST_F(OutputFileTest, TheHeaderStatesWhatTheFileHolds) {
  struct Case {
    const char* name;
    std::size_t sampleBytes;  // written behind the header copy
    std::size_t kept;         // sample bytes the file holds after the close
  };
  // The header copy states six samples, as the complete output holds.
  const Case cases[] = {
      {"complete", 12, 12},
      {"stopped early", 4, 4},
      {"a write cut a sample in half", 7, 6},
      {"no samples", 0, 0},
  };
  const std::vector<std::uint8_t> samples = test::sampleBytes({1, -1, 2, -2, 3, -3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      OutputFile out = open();
      ASSERT_TRUE(writeHeaderCopy(out, info));
      ASSERT_TRUE(out.write(samples.data(), c.sampleBytes));
      EXPECT_TRUE(closeOutputFile(out));
    }
    std::vector<std::uint8_t> expected = wave.headerCopy();
    expected.insert(expected.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(c.kept));
    expected[4] = static_cast<std::uint8_t>(36 + c.kept);  // RIFF size: the length less 8
    expected[40] = static_cast<std::uint8_t>(c.kept);      // data size: the sample bytes
    EXPECT_EQ(test::readFileBytes(path()), expected);
  }
}

TEST_F(OutputFileTest, ALinkStaysAndTheFileItLeadsToIsReplacedWithItsPermissions) {
  ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0700), 0);
  const std::string target = dir.file("real/take.wav");
  test::writeFileBytes(target, old);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real/take.wav", path().c_str()), 0);
  {
    OutputFile out = open();
    ASSERT_TRUE(out.isOpen());
    ASSERT_TRUE(writeHeaderCopy(out, info));
    const std::int16_t samples[] = {1, -1, 2, -2, 3, -3};
    ASSERT_TRUE(writeSamples(out, samples, 6));
    EXPECT_TRUE(closeOutputFile(out));
  }
  struct stat st {};
  ASSERT_EQ(::lstat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(test::readFileBytes(target), wave.build());
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"take.wav"});
}

TEST_F(OutputFileTest, NamesThatCannotTakeAnOutput) {
  ASSERT_EQ(::mkdir(dir.file("folder.wav").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("nowhere.wav", dir.file("dangling.wav").c_str()), 0);
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {"", ENOENT},
      {dir.file("folder.wav"), EISDIR},
      {dir.file("missing/x.wav"), ENOENT},
      {dir.file("dangling.wav"), ENOENT},
      {dir.path() + "/", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui = test::PassRecorder();
    OutputFile out = openOutputFile(c.name, ui);
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(ui.messages, std::vector<std::string>{"ファイルのオープンに失敗しました。"});
    // Told about that name, with the reason the closed output keeps.
    EXPECT_EQ(ui.lastPath, c.name);
    EXPECT_EQ(ui.lastError, c.error);
    EXPECT_EQ(out.error(), c.error);
    EXPECT_FALSE(out.declined());
  }
}

TEST_F(OutputFileTest, ADeclinedOverwriteIsNoFailedOpen) {
  test::writeFileBytes(path(), old);
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes, the file held by another open" : "no");
    ui = test::PassRecorder();
    ui.answers = {yes ? Answer::Yes : Answer::No};
    const UniqueFile holder(yes ? openExclusiveRead(path()) : -1);
    const OutputFile out = openOutputFile(path(), ui);
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.declined(), !yes);
    EXPECT_EQ(out.error(), yes ? EBUSY : 0);
    EXPECT_EQ(ui.messages.size(), yes ? 2u : 1u);  // the question, and the failure after a yes
    EXPECT_EQ(test::readFileBytes(path()), old);
  }
}

// The file layer as on a file system that makes no unnamed file (exFAT,
// FAT, CIFS): the new file has a hidden name from the start.
class NoUnnamedFiles {
public:
  NoUnnamedFiles() { plan_.noUnnamedFiles = true; }
  NoUnnamedFiles(const NoUnnamedFiles&) = delete;
  NoUnnamedFiles& operator=(const NoUnnamedFiles&) = delete;

  [[nodiscard]] FileOps& files() { return files_; }

private:
  test::FileFaultPlan plan_;
  test::FaultyFiles files_{plan_};
};

// The hidden files beside an output named "out.wav".
std::vector<std::string> hiddenFiles(const std::string& folder) {
  std::vector<std::string> names = namesIn(folder);
  std::erase_if(names, [](const std::string& n) { return !n.starts_with(".out.wav."); });
  return names;
}

TEST_F(OutputFileTest, AHiddenFileIsItsOwnersAloneAndClaimsNoSamplesUntilItIsFinished) {
  // Seen by others while it is written, it must not show a private
  // recording's repair to them, nor, left by a kill, claim the whole pass.
  struct Case {
    const char* name;
    std::optional<mode_t> earlierMode;  // none: a new output
    mode_t finalMode;                   // under a umask of 022
  };
  const Case cases[] = {
      {"a new output", std::nullopt, 0644},
      {"over a private earlier file", 0600, 0600},
      {"over a shared earlier file", 0664, 0664},
  };
  const mode_t umaskBefore = ::umask(022);
  NoUnnamedFiles noUnnamed;
  files = &noUnnamed.files();
  const std::vector<std::uint8_t> samples = test::sampleBytes({1, -1, 2, -2, 3, -3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path());
    if (c.earlierMode) {
      test::writeFileBytes(path(), old);
      ASSERT_EQ(::chmod(path().c_str(), *c.earlierMode), 0);
    }
    OutputFile out = open();
    ASSERT_TRUE(out.isOpen());
    ASSERT_TRUE(writeHeaderCopy(out, info));
    ASSERT_TRUE(out.write(samples.data(), samples.size()));
    const std::vector<std::string> hidden = hiddenFiles(dir.path());
    ASSERT_EQ(hidden.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(hidden[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::vector<std::uint8_t> claimsNothing = wave.headerCopy();
    claimsNothing.insert(claimsNothing.end(), samples.begin(), samples.end());
    claimsNothing[4] = 36;  // the header alone
    claimsNothing[40] = 0;
    EXPECT_EQ(test::readFileBytes(dir.file(hidden[0])), claimsNothing);

    EXPECT_TRUE(closeOutputFile(out));
    EXPECT_EQ(test::readFileBytes(path()), wave.build());
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.finalMode);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wav"});
  }
  ::umask(umaskBefore);
}

TEST_F(OutputFileTest, TheNextOutputRemovesHiddenFilesThatAKilledPassLeft) {
  // A pass holds its hidden file locked until it has its name; one that no
  // process holds was left by a pass that was killed.
  NoUnnamedFiles noUnnamed;
  files = &noUnnamed.files();
  const std::vector<std::string> stale = {".out.wav.abc123", ".out.wav.0z9y8x"};
  const std::vector<std::string> kept = {
      ".out.wav.held01",   // another pass is writing it
      ".out.wav.ABC123",   // not of this naming
      ".out.wav.abc1234",  // nor this
      ".other.wav.abc123", // another output's
      "out.wav.abc123",
  };
  for (const auto& name : stale) test::writeFileBytes(dir.file(name), old);
  for (const auto& name : kept) test::writeFileBytes(dir.file(name), old);
  UniqueFile held(::open(dir.file(".out.wav.held01").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

  OutputFile out = open();
  ASSERT_TRUE(out.isOpen());
  std::vector<std::string> expected = kept;
  for (const std::string& name : hiddenFiles(dir.path())) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) expected.push_back(name);  // its own
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir.path()), expected);
  EXPECT_EQ(expected.size(), kept.size() + 1);
}

TEST_F(OutputFileTest, AHiddenNameFitsBesideTheLongestNames) {
  // The hidden name is longer than the output's: cut short, it must still
  // fit where the output's name fits, or the pass fails at its very end.
  std::string japanese;
  for (int i = 0; i < 83; ++i) japanese += "録";  // 3 bytes each
  struct Case {
    const char* name;
    std::string file;
    bool existed;
    bool unnamed;
  };
  const Case cases[] = {
      {"250 bytes, earlier file, unnamed file", std::string(246, 'a') + ".wav", true, true},
      {"250 bytes, new, hidden file", std::string(246, 'b') + ".wav", false, false},
      {"255 bytes, earlier file, hidden file", std::string(251, 'c') + ".wav", true, false},
      {"253 bytes of Japanese, earlier file, hidden file", japanese + ".wav", true, false},
      {"253 bytes of Japanese, earlier file, unnamed file", japanese + ".wav", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<NoUnnamedFiles> noUnnamed;
    if (!c.unnamed) noUnnamed.emplace();
    const std::string target = dir.file(c.file);
    std::filesystem::remove(target);
    if (c.existed) test::writeFileBytes(target, old);
    ui.answers = {Answer::Yes};
    OutputFile out = openOutputFile(target, ui, {}, noUnnamed ? noUnnamed->files() : systemFileOps());
    ASSERT_TRUE(out.isOpen());
    ASSERT_TRUE(writeHeaderCopy(out, info));
    const std::int16_t samples[] = {1, -1, 2, -2, 3, -3};
    ASSERT_TRUE(writeSamples(out, samples, 6));
    EXPECT_TRUE(closeOutputFile(out)) << std::strerror(out.error());
    EXPECT_EQ(test::readFileBytes(target), wave.build());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{c.file});
    std::filesystem::remove(target);
  }
}

TEST_F(OutputFileTest, AFileTheDiskCannotFlushNeverTakesTheName) {
  // The new file is flushed before it takes the output's name: a power cut
  // just after must not leave an empty or partial file under it, and a disk
  // that reports an error leaves the name as it was.
  for (bool unnamed : {true, false}) {
    for (bool existed : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (unnamed ? "unnamed file" : "hidden file")
                                        << (existed ? ", over an earlier file" : ", a new output"));
      std::filesystem::remove(path());
      if (existed) test::writeFileBytes(path(), old);
      test::FileFaultPlan plan;
      plan.noUnnamedFiles = !unnamed;
      plan.failFlushAt = 1;
      test::FaultyFiles faulty(plan);
      files = &faulty;
      OutputFile out = open();
      ASSERT_TRUE(out.isOpen());
      ASSERT_TRUE(writeHeaderCopy(out, info));
      EXPECT_FALSE(closeOutputFile(out));
      files = &systemFileOps();
      EXPECT_EQ(plan.flushes, 1);
      EXPECT_EQ(out.error(), EIO);
      if (existed) {
        EXPECT_EQ(test::readFileBytes(path()), old);
      } else {
        EXPECT_FALSE(fileExists(path()));
      }
      EXPECT_EQ(namesIn(dir.path()).size(), existed ? 1u : 0u);
    }
  }
}

TEST_F(OutputFileTest, AStreamGetsTheSizesOfTheWholePassFromTheStart) {
  const std::string streamPath = dir.file("stream");
  UniqueFile stream(::open(streamPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(stream.isOpen());
  {
    OutputFile out = OutputFile::toStream(stream.get());
    ASSERT_TRUE(out.isOpen());
    ASSERT_TRUE(writeHeaderCopy(out, info));
    const std::int16_t samples[] = {1, -1};
    ASSERT_TRUE(writeSamples(out, samples, 2));  // a stop after two of six
    EXPECT_TRUE(closeOutputFile(out));
  }
  // The caller's descriptor is still its own.
  EXPECT_GE(::fcntl(stream.get(), F_GETFD), 0);
  std::vector<std::uint8_t> expected = wave.headerCopy();
  const auto two = test::sampleBytes({1, -1});
  expected.insert(expected.end(), two.begin(), two.end());
  EXPECT_EQ(test::readFileBytes(streamPath), expected);  // sizes of all six samples
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace vantelo
