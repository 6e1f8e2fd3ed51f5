// A removal killed outright (SIGKILL: no handler runs, nothing is tidied)
// at any instant: the output's name holds the earlier file untouched (or
// nothing, when there was none) or the complete new file, never new content
// in front of old bytes, nor a header that claims more than the file holds.
// Nothing is left beside it, but in one case: killed between the two steps
// that put a finished file in an earlier one's place, a hidden complete copy.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/pass.h"
#include "platform/file.h"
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

private:
  void report() {
    if (++reports_ == killAt_) ::raise(SIGKILL);
  }
  int pipe_;
  int killAt_;
  int reports_ = 0;
};

class KillTest : public ::testing::Test {
protected:
  KillTest() {
    wave.samples(samples);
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
      ReportingSink sink(fds[1], selfKillAt);
      const PassRequest request{PassMode::Remove, input(), output(), Sensitivity::Mid};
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
  void expectNothingMixed(const std::optional<std::vector<std::uint8_t>>& earlier) {
    EXPECT_TRUE(test::readFileBytes(input()) == wave.build());
    test::FolderState others = test::folderState(dir.path());
    others.erase("in.wav");
    others.erase("in_won.wav");
    if (fileExists(output())) {
      const auto out = test::readFileBytes(output());
      EXPECT_TRUE(out == complete || (earlier && out == *earlier))
          << "an output of " << out.size() << " bytes is neither the earlier file nor the complete new one";
    } else {
      EXPECT_FALSE(earlier.has_value()) << "the earlier file is gone";
    }
    if (earlier && test::readFileBytes(output()) == *earlier && others.size() == 1) {
      // Killed between the hidden name and the rename.
      EXPECT_TRUE(others.begin()->first.starts_with(".in_won.wav."));
      EXPECT_EQ(others.begin()->second, test::fileState(complete));
      std::filesystem::remove(dir.file(others.begin()->first));
    } else {
      EXPECT_TRUE(others.empty()) << others.size() << " files left beside the output";
    }
  }

  test::TempDir dir;
  const std::vector<std::int16_t> samples = test::noiseWithClicks(12 * kBlock + 7, 41);
  WaveBuilder wave;
  std::vector<std::uint8_t> complete;
};

TEST_F(KillTest, AtEveryReportOfTheRemoval) {
  // Reports: the mode, the question (existing output only), the range, the
  // first count, then counts and positions; the last position comes after
  // the last write, before the new file takes the output's name.
  const std::vector<std::uint8_t> earlier(complete.size() + 3000, 0xAB);
  for (bool existed : {false, true}) {
    std::vector<int> instants = {1, 2, 3, 4, 5};
    std::mt19937 rng(existed ? 7 : 8);
    for (int i = 0; i < 25; ++i) instants.push_back(std::uniform_int_distribution<int>(6, 2300)(rng));
    for (int at : instants) {
      SCOPED_TRACE(::testing::Message() << (existed ? "existing output" : "new output") << ", killed at report " << at);
      std::filesystem::remove(output());
      test::writeFileBytes(input(), wave.build());
      if (existed) test::writeFileBytes(output(), earlier);
      if (!removeAndKill(at, -1)) {
        EXPECT_TRUE(test::readFileBytes(output()) == complete);
      }
      expectNothingMixed(existed ? std::optional(earlier) : std::nullopt);
    }
  }
}

TEST_F(KillTest, AtRandomInstantsFromOutside) {
  // Killed by another process while the removal goes on: the signal lands
  // wherever the child is, inside a read, a write or the final rename.
  const std::vector<std::uint8_t> earlier(complete.size() + 3000, 0xCD);
  std::mt19937 rng(2024);
  int killedMidway = 0;
  for (int round = 0; round < 60; ++round) {
    const bool existed = round % 2 == 1;
    const int after = std::uniform_int_distribution<int>(0, 310)(rng);
    SCOPED_TRACE(::testing::Message() << (existed ? "existing output" : "new output") << ", killed after "
                                      << after << " reports");
    std::filesystem::remove(output());
    test::writeFileBytes(input(), wave.build());
    if (existed) test::writeFileBytes(output(), earlier);
    removeAndKill(0, after);
    if (!fileExists(output()) || test::readFileBytes(output()) != complete) ++killedMidway;
    expectNothingMixed(existed ? std::optional(earlier) : std::nullopt);
  }
  // The kills must land inside removals for the test to mean anything.
  EXPECT_GT(killedMidway, 10);
}

}  // namespace
}  // namespace vantelo
