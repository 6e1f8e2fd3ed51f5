// The program over batches of files as scripts run it: forced answers, the
// summary line, resumed batches and files another worker holds.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "cli/cli_runner.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliResult;
using test::runCli;

constexpr const char* kFinished = "終了しました。";
constexpr const char* kOverwrite = "書き込みファイルが既に存在します。オーバーライトしますか？";

using BatchRun = test::CliFixture;

TEST_F(BatchRun, AnAnswerGivenOnTheCommandLineIsNotPrinted) {
  struct Case {
    const char* answer;  // empty: none given, so no terminal answers No
    bool overwritten;
    bool questionShown;
  };
  constexpr Case cases[] = {
      {"-y", true, false}, {"--yes", true, false}, {"-f", true, false},
      {"--force", true, false}, {"-n", false, false}, {"--no", false, false},
      {"", false, true},
  };
  const std::string in = writeWave("a.wav", {0, 0, 5000, 0});
  const std::string out = dir.file("a_won.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    test::writeFileBytes(out, {1, 2, 3});
    std::vector<std::string> args{"remove", in};
    if (*c.answer) args.insert(args.begin() + 1, c.answer);
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, c.overwritten ? 0 : 1) << r.err;
    EXPECT_EQ(r.out, c.overwritten ? "1\t" + in + "\n" : "");
    const std::string question = c.questionShown ? said(out, std::string(kOverwrite) + " n") : "";
    EXPECT_EQ(r.err, question + (c.overwritten ? said(in, kFinished) : ""));
    EXPECT_EQ(test::readFileBytes(out).size(), c.overwritten ? 44u + 8u : 3u);
  }
  // Quiet and forced over many files: nothing at all on standard error.
  const std::string b = writeWave("b.wav", {0, 0, 5000, 0});
  test::writeFileBytes(dir.file("b_won.wav"), {1});
  const CliResult quiet = runCli({"remove", "-fq", in, b});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(BatchRun, AnOutputThatIsTheInputIsRefusedBeforeAnyQuestion) {
  const std::string in = writeWave("in.wav", {0, 0, 5000, 0});
  const std::string hard = dir.file("hard.wav");
  ASSERT_EQ(::link(in.c_str(), hard.c_str()), 0);
  const std::string other = writeWave("other.wav", {0, 0, 5000, 0});
  // The name beside the input leads back to it.
  ASSERT_EQ(::symlink(other.c_str(), dir.file("other_won.wav").c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string output;  // the name the message gives
  };
  const Case cases[] = {
      {"-y, the same name", {"remove", "-y", "-o", in, in}, in},
      {"-n, the same name", {"remove", "-n", "-o", in, in}, in},
      {"-f, a hard link", {"remove", "-f", "-o", hard, in}, hard},
      {"no answer, a spelling of its own", {"remove", "-o", dir.file("./in.wav"), in}, dir.file("./in.wav")},
      {"the default name, a symbolic link", {"remove", "-y", other}, dir.file("other_won.wav")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = test::readFileBytes(c.args.back());
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, said(c.output, "the output is the input itself; left as it is"));
    EXPECT_EQ(test::readFileBytes(c.args.back()), before);
  }
  const CliResult json = runCli({"remove", "-y", "--json", "-o", hard, in});
  EXPECT_NE(json.out.find("\"outcome\":\"refused\",\"message\":\"the output is the input itself; left as it is\""),
            std::string::npos)
      << json.out;
}

// The last line of err when it is a summary, with its seconds replaced by
// "S"; empty when there is none.
std::string summaryOf(const std::string& err) {
  static const std::regex summary(R"((?:^|\n)(vantelo-cli: \d+ files, [^\n]*, )\d+\.\d{3} s\n$)");
  std::smatch m;
  return std::regex_search(err, m, summary) ? m[1].str() + "S s" : "";
}

TEST_F(BatchRun, ACallOverManyFilesEndsWithOneSummaryLine) {
  const std::string good = writeWave("good.wav", {0, 0, 5000, 0, 0, 0, 0, -7000, 0, 0});
  const std::string other = writeWave("other.wav", {0, 0, 5000, 0});
  const std::string missing = dir.file("missing.wav");
  const std::string notes = dir.file("notes.txt");
  test::writeFileBytes(notes, {1});
  test::writeFileBytes(dir.file("other_won.wav"), {1});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string summary;  // empty: none expected
  };
  const Case cases[] = {
      {"detect", {"detect", good, missing, notes, other}, 1,
       "vantelo-cli: 4 files, 2 completed, 0 skipped, 1 refused, 1 failed, 0 busy, 0 stopped, 3 clicks, S s"},
      {"a declined overwrite counts as refused", {"remove", "-n", good, other}, 1,
       "vantelo-cli: 2 files, 1 completed, 0 skipped, 1 refused, 0 failed, 0 busy, 0 stopped, 2 clicks, S s"},
      {"JSON lines", {"remove", "-y", "--json", good, other}, 0,
       "vantelo-cli: 2 files, 2 completed, 0 skipped, 0 refused, 0 failed, 0 busy, 0 stopped, 3 clicks, S s"},
      {"one file", {"detect", good}, 0, ""},
      {"quiet", {"detect", "-q", good, other}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(summaryOf(r.err), c.summary) << r.err;
    // One line, and only at the end.
    EXPECT_EQ(r.err.find(" files, "), r.err.rfind(" files, "));
  }
  // Each JSON line tells its own seconds.
  const CliResult json = runCli({"detect", "--json", good, other});
  const std::regex elapsed(R"(,"elapsed":\d+\.\d{3}\}\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(json.out.begin(), json.out.end(), elapsed), std::sregex_iterator()), 2)
      << json.out;
}

TEST_F(BatchRun, SkipDoneKeepsACompleteRepairAndRedoesOrKeepsAnyOtherAsAnswered) {
  std::vector<std::int16_t> samples(4000, 10);
  samples[1001] = 20000;
  const std::string in = writeWave("in.wav", samples);
  const std::string out = dir.file("in_won.wav");
  ASSERT_EQ(runCli({"remove", in}).status, 0);
  const auto complete = test::readFileBytes(out);
  // What a stopped removal leaves: a valid wave file of the samples before the stop.
  const auto shorter = test::WaveBuilder().samples(std::vector<std::int16_t>(samples.begin(), samples.begin() + 2000)).build();
  auto foreign = complete;
  foreign[24] ^= 1;  // another sample rate
  auto longer = complete;
  longer.push_back(0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> before;  // the output before the call
    const char* answer;                // empty: none given (no terminal: No)
    int status;
    const char* outcome;
    bool redone;
  };
  const Case cases[] = {
      {"complete, -n", complete, "-n", 0, "skipped", false},
      {"complete, -y", complete, "-y", 0, "skipped", false},
      {"complete, no answer", complete, "", 0, "skipped", false},
      {"stopped, -y", shorter, "-y", 0, "completed", true},
      {"stopped, -n", shorter, "-n", 1, "declined", false},
      {"stopped, no answer", shorter, "", 1, "declined", false},
      {"another rate, -f", foreign, "-f", 0, "completed", true},
      {"a byte too many, -y", longer, "-y", 0, "completed", true},
      {"not a wave file, -n", {1, 2, 3}, "-n", 1, "declined", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFileBytes(out, c.before);
    std::vector<std::string> args{"remove", "--skip-done", "--json", in};
    if (*c.answer) args.insert(args.begin() + 1, c.answer);
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(std::string("\"outcome\":\"") + c.outcome + "\""), std::string::npos) << r.out;
    EXPECT_EQ(test::readFileBytes(out), c.redone ? complete : c.before);
  }

  // Count lines and messages: the skipped file says so, and the summary counts it.
  const std::string other = writeWave("other.wav", {0, 0, 5000, 0});
  test::writeFileBytes(out, complete);
  const CliResult r = runCli({"remove", "--skip-done", in, other});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "skipped\t" + in + "\n1\t" + other + "\n");
  EXPECT_EQ(test::summarySecondsHidden(r.err),
            said(out, "already the complete repair of its input; skipped") + said(other, kFinished) +
                "vantelo-cli: 2 files, 1 completed, 1 skipped, 0 refused, 0 failed, 0 busy, 0 stopped, 1 clicks, S s\n");
  EXPECT_EQ(runCli({"remove", "-q", "--skip-done", in}).err, "");
}

TEST_F(BatchRun, AStoppedPassIsNeverToldAsFinished) {
  // A removal stopped mid-pass: its trace is long (a click every 100
  // samples), so the program waits on the full pipe until the signal comes.
  std::vector<std::int16_t> samples(20 * 65536, 0);
  for (std::size_t i = 50; i < samples.size(); i += 100) samples[i] = 12000;
  const std::string in = writeWave("in.wav", samples);
  test::RunningCli traced(test::CliLaunch{{"remove", "--trace", "-y", in}});
  ASSERT_TRUE(traced.readUntil("position "));
  ::kill(traced.pid(), SIGTERM);
  const CliResult removal = traced.finish();
  EXPECT_EQ(removal.status, 128 + SIGTERM);
  EXPECT_EQ(removal.err, said(in, "stopped before its end"));
  // The trace keeps the pass's own words.
  EXPECT_NE(removal.out.find(std::string("\nmessage ") + kFinished + "\n"), std::string::npos);

  // Standard input that never ends, stopped while it is copied: the count
  // line says stopped.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  test::CliLaunch launch{{"detect", "-"}};
  launch.stdinFd = pipeEnds[0];
  test::RunningCli reading(launch);
  ::close(pipeEnds[0]);
  const std::vector<char> some(256 * 1024, 0);
  ASSERT_EQ(::write(pipeEnds[1], some.data(), some.size()), static_cast<ssize_t>(some.size()));
  ::kill(reading.pid(), SIGTERM);
  const CliResult detection = reading.finish();
  ::close(pipeEnds[1]);
  EXPECT_EQ(detection.status, 128 + SIGTERM);
  EXPECT_EQ(detection.out, "stopped\t-\n");
}

// Holds a file as a pass of another process does: its exclusive lock.
class HeldByAnotherPass {
public:
  explicit HeldByAnotherPass(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldByAnotherPass() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldByAnotherPass(const HeldByAnotherPass&) = delete;
  HeldByAnotherPass& operator=(const HeldByAnotherPass&) = delete;
  [[nodiscard]] bool held() const { return held_; }

private:
  int fd_;
  bool held_ = false;
};

TEST_F(BatchRun, AFileAnotherPassHoldsIsBusyWithAStatusOfItsOwn) {
  const std::string held = writeWave("held.wav", {0, 0, 5000, 0});
  const std::string good = writeWave("good.wav", {0, 0, 5000, 0});
  const std::string heldOutput = writeWave("out.wav", {1, 2});
  const std::string missing = dir.file("missing.wav");
  struct Case {
    const char* name;
    std::string lockedFile;
    std::vector<std::string> args;
    int status;
    std::string summary;
  };
  const Case cases[] = {
      {"input, detect", held, {"detect", "--json", held}, 75, ""},
      {"input, remove", held, {"remove", "-y", "--json", held}, 75, ""},
      {"existing output, remove -y", heldOutput, {"remove", "-y", "--json", "-o", heldOutput, good}, 75, ""},
      {"busy and completed", held, {"detect", "--json", held, good}, 75,
       "vantelo-cli: 2 files, 1 completed, 0 skipped, 0 refused, 0 failed, 1 busy, 0 stopped, 1 clicks, S s"},
      {"busy and failed", held, {"detect", "--json", missing, held}, 1,
       "vantelo-cli: 2 files, 0 completed, 0 skipped, 0 refused, 1 failed, 1 busy, 0 stopped, 0 clicks, S s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeldByAnotherPass lock(c.lockedFile);
    ASSERT_TRUE(lock.held());
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find("\"outcome\":\"busy\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"outcome\":\"busy\""), r.out.rfind("\"outcome\":\"busy\""));
    EXPECT_EQ(summaryOf(r.err), c.summary) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("held_won.wav")));
  }
  EXPECT_EQ(test::readFileBytes(heldOutput), test::WaveBuilder().samples({1, 2}).build());
}

// The output of a shell command line, run with the program's folder first
// on PATH, as a user runs the README's recipes.
std::string shellOutput(const std::string& folder, const std::string& command) {
  const std::string program = VANTELO_CLI_PATH;
  const std::string line =
      "cd '" + folder + "' && export PATH='" + program.substr(0, program.rfind('/')) + "':\"$PATH\" && " + command;
  std::FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The README's batch recipes over six takes of one click each. Their tools
// are installed by scripts/setup.sh, so a missing one fails here.
class BatchRecipe : public BatchRun {
protected:
  void SetUp() override {
    std::vector<std::int16_t> samples(3 * 65536, 10);
    samples[70001] = 20000;
    for (int i = 0; i < 6; ++i) writeWave("take" + std::to_string(i) + ".wav", samples);
  }
  // The recipe's exit status, then its outcomes counted with jq.
  std::string run(const std::string& recipe) {
    return shellOutput(dir.path(), "find . -name '*.wav' ! -name '*_won.wav' -print0 | " + recipe +
                                       " > repairs.jsonl; echo status $?;"
                                       " jq -r .outcome repairs.jsonl | sort | uniq -c | awk '{print $2, $1}'");
  }
  static constexpr const char* kTools[] = {"xargs", "parallel", "jq"};
};

TEST_F(BatchRecipe, ItsToolsAreThere) {
  for (const char* tool : kTools) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()), 0)
        << "scripts/setup.sh installs it";
  }
}

struct Recipe {
  const char* run;     // the batch, spread over two workers
  const char* resume;  // the same batch once more, after a stop or a failure
};
// xargs and parallel -X the same way; parallel's job log reruns only the
// calls that failed.
constexpr Recipe kRecipes[] = {
    {"xargs -0 -n 2 -P 2 vantelo-cli remove --skip-done -y -q --json",
     "xargs -0 -n 2 -P 2 vantelo-cli remove --skip-done -y -q --json"},
    {"parallel -0 -X -j 2 vantelo-cli remove --skip-done -y -q --json",
     "parallel -0 -X -j 2 vantelo-cli remove --skip-done -y -q --json"},
    {"parallel -0 -n 2 -j 2 --joblog repairs.log vantelo-cli remove --skip-done -y -q --json",
     "parallel -0 -n 2 -j 2 --joblog repairs.log --resume-failed vantelo-cli remove --skip-done -y -q --json"},
};

TEST_F(BatchRecipe, AStoppedBatchResumesWithOnlyTheShortOutputRedone) {
  for (const Recipe& recipe : {kRecipes[0], kRecipes[1]}) {
    SCOPED_TRACE(recipe.run);
    EXPECT_EQ(run(recipe.run), "status 0\ncompleted 6\n");
    const auto repaired = test::readFileBytes(dir.file("take3_won.wav"));
    // A stopped pass leaves a shorter, valid output: the resume redoes it alone.
    test::writeFileBytes(dir.file("take3_won.wav"), test::WaveBuilder().samples({10, 10}).build());
    EXPECT_EQ(run(recipe.resume), "status 0\ncompleted 1\nskipped 5\n");
    EXPECT_EQ(test::readFileBytes(dir.file("take3_won.wav")), repaired);
    for (int i = 0; i < 6; ++i) std::filesystem::remove(dir.file("take" + std::to_string(i) + "_won.wav"));
  }
}

TEST_F(BatchRecipe, AFailedBatchResumesWithOnlyTheFailedFileRepaired) {
  struct Case {
    Recipe recipe;
    const char* failedStatus;  // xargs: 123 for any call that failed; parallel: how many calls failed
    const char* resumed;
  };
  const Case cases[] = {
      {kRecipes[0], "status 123", "status 0\ncompleted 1\nskipped 5\n"},
      {kRecipes[1], "status 1", "status 0\ncompleted 1\nskipped 5\n"},
      // Only the failed call of two files runs again.
      {kRecipes[2], "status 1", "status 0\ncompleted 1\nskipped 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe.run);
    {
      const HeldByAnotherPass lock(dir.file("take3.wav"));
      ASSERT_TRUE(lock.held());
      EXPECT_EQ(run(c.recipe.run), std::string(c.failedStatus) + "\nbusy 1\ncompleted 5\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("take3_won.wav")));
    EXPECT_EQ(run(c.recipe.resume), c.resumed);
    // The same samples in every take: the same repair.
    EXPECT_EQ(test::readFileBytes(dir.file("take3_won.wav")), test::readFileBytes(dir.file("take0_won.wav")));
    for (int i = 0; i < 6; ++i) std::filesystem::remove(dir.file("take" + std::to_string(i) + "_won.wav"));
    std::filesystem::remove(dir.file("repairs.log"));
  }
}

}  // namespace
}  // namespace vantelo
