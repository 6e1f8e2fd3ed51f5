// A removal killed outright (SIGKILL: no handler runs, nothing is tidied)
// at any instant: the output's name holds the earlier file untouched (or
// nothing, when there was none) or the complete new file, never new content
// in front of old bytes, nor a header that claims more than the file holds.
// Nothing is left beside it, but in one case: killed between the two steps
// that put a finished file in an earlier one's place, a hidden complete copy.
// All of it twice: with the new file unnamed until it is finished, and, as
// on file systems that cannot make one (exFAT, FAT, CIFS), under a hidden
// name from the start; a file left there never claims more than it holds,
// and the next removal to the same output removes it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/pass.h"
#include "platform/file.h"
#include "support/file_faults.h"
#include "robustness_support.h"
#include "support/temp_dir.h"

namespace vantelo {
namespace {

using test::kBlock;
using test::WaveBuilder;

// Kills its own process at the report numbered killAt (counted from 1; 0
// for never): reports come after the question, the header copy and each
// stretch of samples, so every stage of the removal gets its turn. Tells the
// parent of every position report (about 300 a pass) through a pipe.
class ReportingSink final : public ProgressSink, public Messenger {
public:
  ReportingSink(int pipe, int killAt) : pipe_(pipe), killAt_(killAt) {}
  void setMode(PassMode) override { report(); }
  void setRange(std::int32_t) override { report(); }
  void setPosition(std::int32_t) override {
    report();
    const char byte = 1;
    (void)::write(pipe_, &byte, 1);
  }
  void setCount(std::int32_t) override { report(); }
  Answer messageBox(const std::string&, Buttons) override {
    report();
    return Answer::Yes;
  }
  int reports() const { return reports_; }

private:
  void report() {
    if (++reports_ == killAt_) ::raise(SIGKILL);
  }
  int pipe_;
  int killAt_;
  int reports_ = 0;
};

// The parameter: whether the file system makes unnamed files.
class KillTest : public ::testing::TestWithParam<bool> {
protected:
  KillTest() {
    wave.samples(samples);
    inputBytes = wave.build();
    complete = test::completeOutput(wave, samples);
  }

  std::string input() const { return dir.file("in.wav"); }
  std::string output() const { return dir.file("in_won.wav"); }

  // Runs a removal in a child process that kills itself at report
  // selfKillAt, or is killed by this process once it has made
  // parentKillAfter position reports (-1: neither). True when the child was killed.
  bool removeAndKill(int selfKillAt, int parentKillAfter) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      test::FileFaultPlan plan;
      plan.noUnnamedFiles = !GetParam();
      test::FaultyFiles files(plan);
      ReportingSink sink(fds[1], selfKillAt);
      PassRequest request{PassMode::Remove, input(), output(), Sensitivity::Mid};
      request.files = &files;
      const PassResult result = runPass(request, {}, sink, sink);
      ::_exit(result.outcome == PassOutcome::Completed ? 0 : 1);
    }
    ::close(fds[1]);
    char byte = 0;
    for (int seen = 0; parentKillAfter >= 0 && seen < parentKillAfter && ::read(fds[0], &byte, 1) == 1;) ++seen;
    if (parentKillAfter >= 0) ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);  // only now: a write to a closed pipe would end the child otherwise
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      return false;
    }
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return true;
  }

  // What the folder may hold after the kill: the input, and under the
  // output's name the earlier file (or nothing) or the whole new file.
  // Counts the hidden files that killed passes have left.
  // Each file is read once: the checks of a hundred kills are most of
  // the test's time.
  void expectNothingMixed(const std::optional<std::vector<std::uint8_t>>& earlier) {
    EXPECT_TRUE(test::readFileBytes(input()) == inputBytes);
    std::vector<std::string> others = test::namesIn(dir.path());
    std::erase(others, "in.wav");
    std::erase(others, "in_won.wav");
    bool earlierKept = false;
    if (fileExists(output())) {
      const auto out = test::readFileBytes(output());
      earlierKept = earlier && out == *earlier;
      EXPECT_TRUE(out == complete || earlierKept)
          << "an output of " << out.size() << " bytes is neither the earlier file nor the complete new one";
    } else {
      EXPECT_FALSE(earlier.has_value()) << "the earlier file is gone";
    }
    if (!GetParam()) {
      // Hidden files that killed passes left: the next one removes them.
      for (const std::string& name : others) {
        EXPECT_TRUE(name.starts_with(".in_won.wav.")) << name;
        EXPECT_TRUE(claimsNoMoreThanItHolds(test::readFileBytes(dir.file(name)))) << name;
      }
      EXPECT_LE(others.size(), 1u);
      hiddenLeft += static_cast<int>(others.size());
    } else if (earlierKept && others.size() == 1) {
      // Killed between the hidden name and the rename.
      EXPECT_TRUE(others.front().starts_with(".in_won.wav."));
      EXPECT_TRUE(test::readFileBytes(dir.file(others.front())) == complete);
      std::filesystem::remove(dir.file(others.front()));
    } else {
      EXPECT_TRUE(others.empty()) << others.size() << " files left beside the output";
    }
  }

  // A start of the complete output whose header states at most the samples
  // that follow it (it may state none).
  bool claimsNoMoreThanItHolds(const std::vector<std::uint8_t>& file) const {
    const std::size_t header = wave.headerCopy().size();
    if (file.size() < header || file.size() > complete.size()) return file.empty();
    const auto le32 = [&](std::size_t at) {
      return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
             std::uint32_t{file[at + 3]} << 24;
    };
    std::vector<std::uint8_t> sizesAsComplete = file;
    std::copy(complete.begin() + 4, complete.begin() + 8, sizesAsComplete.begin() + 4);
    std::copy(complete.begin() + header - 4, complete.begin() + header, sizesAsComplete.begin() + header - 4);
    return le32(4) + 8 <= file.size() && header + le32(header - 4) <= file.size() &&
           sizesAsComplete == test::prefix(complete, file.size());
  }

  // The reports of a removal that runs to its end, made here.
  int reportsOfACompleteRemoval(bool existed) {
    test::writeFileBytes(input(), inputBytes);
    if (existed) test::writeFileBytes(output(), {1, 2, 3});
    ReportingSink sink(-1, 0);
    const PassRequest request{PassMode::Remove, input(), output(), Sensitivity::Mid};
    EXPECT_EQ(runPass(request, {}, sink, sink).outcome, PassOutcome::Completed);
    std::filesystem::remove(output());
    return sink.reports();
  }

  // One removal that runs to its end: it leaves the output and nothing beside it.
  void expectACompleteRemovalTidies() {
    std::filesystem::remove(output());
    test::writeFileBytes(input(), inputBytes);
    EXPECT_FALSE(removeAndKill(0, -1));
    test::FolderState state = test::folderState(dir.path());
    EXPECT_EQ(state.size(), 2u);
    EXPECT_EQ(state["in_won.wav"], test::fileState(complete));
  }

  int hiddenLeft = 0;
  test::TempDir dir;
  const std::vector<std::int16_t> samples = test::noiseWithClicks(12 * kBlock + 7, 41);
  WaveBuilder wave;
  std::vector<std::uint8_t> inputBytes;
  std::vector<std::uint8_t> complete;
};

TEST_P(KillTest, AtEveryStageOfTheRemoval) {
  // Reports: the mode, the question (existing output only), the range, the
  // first count, then counts and positions, block by block; the last
  // position comes after the last write, before the new file takes the
  // output's name. A block is written whole, so kills between two of its
  // reports find the same files: one kill in each block's reports, and one
  // at each of the first and last few, reach every stage.
  const std::vector<std::uint8_t> earlier(complete.size() + 3000, 0xAB);
  const int blocks = static_cast<int>(samples.size() / kBlock) + 1;
  for (bool existed : {false, true}) {
    const int reports = reportsOfACompleteRemoval(existed);
    ASSERT_GT(reports, 10 * blocks);
    std::vector<int> instants = {1, 2, 3, 4, 5};
    const int step = (reports - 8) / (blocks + 1);
    for (int at = 5 + step; at < reports - 2; at += step) instants.push_back(at);
    for (int at = reports - 2; at <= reports; ++at) instants.push_back(at);
    for (int at : instants) {
      SCOPED_TRACE(::testing::Message() << (existed ? "existing output" : "new output") << ", killed at report " << at
                                        << " of " << reports);
      std::filesystem::remove(output());
      test::writeFileBytes(input(), inputBytes);
      if (existed) test::writeFileBytes(output(), earlier);
      EXPECT_TRUE(removeAndKill(at, -1)) << "the removal ended before the report";
      expectNothingMixed(existed ? std::optional(earlier) : std::nullopt);
    }
  }
  expectACompleteRemovalTidies();
}

// A suite of its own, so that ctest runs it beside the kills from within.
using KillFromOutsideTest = KillTest;

TEST_P(KillFromOutsideTest, AtRandomInstants) {
  // Killed by another process while the removal goes on: the signal lands
  // wherever the child is, inside a read, a write or the final rename.
  const std::vector<std::uint8_t> earlier(complete.size() + 3000, 0xCD);
  std::mt19937 rng(2024);
  int killedMidway = 0;
  for (int round = 0; round < 40; ++round) {
    const bool existed = round % 2 == 1;
    const int after = std::uniform_int_distribution<int>(0, 310)(rng);
    SCOPED_TRACE(::testing::Message() << (existed ? "existing output" : "new output") << ", killed after "
                                      << after << " reports");
    std::filesystem::remove(output());
    test::writeFileBytes(input(), inputBytes);
    if (existed) test::writeFileBytes(output(), earlier);
    removeAndKill(0, after);
    if (!fileExists(output()) || test::readFileBytes(output()) != complete) ++killedMidway;
    expectNothingMixed(existed ? std::optional(earlier) : std::nullopt);
  }
  // The kills must land inside removals for the test to mean anything.
  EXPECT_GT(killedMidway, 10);
  if (!GetParam()) {
    EXPECT_GT(hiddenLeft, 10);
  }
  expectACompleteRemovalTidies();
}

const auto fileKind = [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Unnamed" : "Hidden");
};
INSTANTIATE_TEST_SUITE_P(Files, KillTest, ::testing::Bool(), fileKind);
INSTANTIATE_TEST_SUITE_P(Files, KillFromOutsideTest, ::testing::Bool(), fileKind);

}  // namespace
}  // namespace vantelo
