// What the program is handed by a careless or hostile environment: closed
// standard descriptors, signals, a closed standard output, a file-size
// limit, a thread that cannot start, sizes in a header meant to exhaust
// memory. Nothing the user did not ask to change may change.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliLaunch;
using test::CliResult;
using test::runCli;

constexpr std::size_t kBlockBytes = 2 * 65536;
constexpr std::size_t kHeader = 44;

class Hostile : public ::testing::Test {
protected:
  // A removal's input of the given number of blocks, with a click every 100
  // samples so that its trace runs long.
  std::string writeInput(const std::string& name, std::size_t blocks, std::size_t clickEvery = 100) {
    std::vector<std::int16_t> samples(blocks * 65536 + 10, 0);
    for (std::size_t i = 50; i < samples.size(); i += clickEvery) samples[i] = 12000;
    const std::string path = dir.file(name);
    test::writeFileBytes(path, test::WaveBuilder().samples(samples).build());
    return path;
  }
  test::TempDir dir;
};

TEST_F(Hostile, ClosedStandardDescriptorsNeverReceiveAFile) {
  const std::string in = writeInput("in.wav", 1, 1000);
  const auto original = test::readFileBytes(in);
  const std::string hard = dir.file("hard.wav");
  ASSERT_EQ(::link(in.c_str(), hard.c_str()), 0);
  const std::string soft = dir.file("soft.wav");
  ASSERT_EQ(::symlink(in.c_str(), soft.c_str()), 0);
  // What a removal of in.wav writes, from a run with every descriptor open.
  ASSERT_EQ(runCli({"remove", "-o", dir.file("expected.wav"), in}).status, 0);
  const auto expected = test::readFileBytes(dir.file("expected.wav"));

  struct Case {
    const char* name;
    std::vector<int> closed;
    std::vector<std::string> args;
    int status;
    std::string output;  // that must hold the expected removal; empty for none
  };
  const Case cases[] = {
      {"2>&-, the input as output", {2}, {"remove", "-y", "-o", in, in}, 1, ""},
      {"2>&-, a hard link to the input as output", {2}, {"remove", "-y", "-o", hard, in}, 1, ""},
      {"2>&-, a symlink to the input as output", {2}, {"remove", "-y", "-o", soft, in}, 1, ""},
      {">&- with --trace, the input as output", {1}, {"remove", "--trace", "-y", "-o", in, in}, 1, ""},
      {">&- with --trace", {1}, {"remove", "--trace", in}, 0, dir.file("in_won.wav")},
      {"all three closed", {0, 1, 2}, {"remove", "--trace", "-y", "-o", hard, in}, 1, ""},
      {"all three closed, a new output", {0, 1, 2}, {"remove", "--trace", "-o", dir.file("new.wav"), in}, 0,
       dir.file("new.wav")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliLaunch launch{c.args};
    launch.closed = c.closed;
    const CliResult r = runCli(launch);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(test::readFileBytes(in) == original);
    if (!c.output.empty()) {
      EXPECT_TRUE(test::readFileBytes(c.output) == expected);
      std::filesystem::remove(c.output);
    }
  }

  // <&- : standard input is empty, not the first file the program opens.
  CliLaunch launch{{"detect", "-"}};
  launch.closed = {0};
  const CliResult r = runCli(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vantelo-cli: -: file of 0 bytes, too short for a wave header"), std::string::npos) << r.err;
}

// Sends a stop signal once the removal's trace shows it under way; the pass
// stops at its next block end. The trace is long enough (a click every 100
// samples) that the program cannot end before the signal comes: it waits on
// the full pipe.
TEST_F(Hostile, StopSignalsEndTheRemovalAtABlockEndWithTheUsualStatus) {
  const std::string in = writeInput("in.wav", 30);
  const std::string later = writeInput("later.wav", 1);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string out = dir.file("out.wav");
    std::filesystem::remove(dir.file("later_won.wav"));
    test::writeFileBytes(out, std::vector<std::uint8_t>(50 * kBlockBytes, 0xEE));  // longer than the new output
    test::RunningCli cli(CliLaunch{{"remove", "--trace", "-y", "-o", out, in}});
    ASSERT_TRUE(cli.readUntil("position "));
    ::kill(cli.pid(), signal);
    const CliResult r = cli.finish();
    EXPECT_EQ(r.status, 128 + signal);
    EXPECT_EQ(r.signal, 0);
    // Told as stopped on standard error; the trace keeps the pass's own words.
    EXPECT_NE(r.err.find("stopped before its end"), std::string::npos);
    EXPECT_NE(r.out.find("message 終了しました。"), std::string::npos);
    // Stopped at a block end: whole blocks, nothing of the old file behind them.
    const auto written = test::readFileBytes(out);
    EXPECT_GE(written.size(), kHeader);
    EXPECT_LT(written.size(), kHeader + 30 * kBlockBytes);
    EXPECT_EQ((written.size() - kHeader) % kBlockBytes, 0u);
    EXPECT_EQ(std::count(written.begin(), written.end(), std::uint8_t{0xEE}), 0);
  }
  // The files after the stopped one are not started.
  test::RunningCli cli(CliLaunch{{"remove", "--trace", "-y", in, later}});
  ASSERT_TRUE(cli.readUntil("position "));
  ::kill(cli.pid(), SIGTERM);
  EXPECT_EQ(cli.finish().status, 128 + SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(dir.file("later_won.wav")));
}

TEST_F(Hostile, AClosedStandardOutputEndsThePassAsAStopDoes) {
  const std::string in = writeInput("in.wav", 20);
  const std::string later = writeInput("later.wav", 1);
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"trace", {"remove", "--trace", in, later}},
      {"click list", {"remove", "--clicks", "-", "-o", dir.file("in_won.wav"), in}},
      {"JSON lines", {"remove", "--json", in, later}},
      {"count lines", {"remove", in, later}},
      {"the repaired file", {"remove", "-o", "-", in}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("in_won.wav"));
    std::filesystem::remove(dir.file("later_won.wav"));
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);  // whoever reads it has gone, as `| head -c0` would
    CliLaunch launch{c.args};
    launch.stdoutFd = out[1];
    const CliResult r = runCli(launch);
    ::close(out[1]);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.signal, 0);
    // No file after the one that was running starts.
    EXPECT_FALSE(std::filesystem::exists(dir.file("later_won.wav")));
    // An output file holds whole blocks (or, when standard output was
    // first written after the pass, all of them), never a part of one.
    if (std::filesystem::exists(dir.file("in_won.wav"))) {
      const auto size = std::filesystem::file_size(dir.file("in_won.wav"));
      EXPECT_TRUE((size - kHeader) % kBlockBytes == 0 || size == kHeader + 2 * (20 * 65536 + 10)) << size;
    }
  }
}

TEST_F(Hostile, AFileSizeLimitIsAWriteFailure) {
  const std::string in = writeInput("in.wav", 4, 1000);
  const std::string out = dir.file("out.wav");
  const std::vector<std::uint8_t> earlier(6 * kBlockBytes, 0xEE);  // an earlier, longer file
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over an earlier output" : "a new output");
    std::filesystem::remove(out);
    if (existed) test::writeFileBytes(out, earlier);
    CliLaunch launch{{"remove", "-y", "-o", out, in}};
    launch.fileSizeLimit = 3 * kBlockBytes;
    const CliResult r = runCli(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.err.find("vantelo-cli: " + out + ": ファイルの書き込みに失敗しました。 (File too large)"),
              std::string::npos)
        << r.err;
    const auto written = test::readFileBytes(out);
    if (existed) {
      // The earlier file stays as it was: a fragment is no repaired copy.
      EXPECT_TRUE(written == earlier);
    } else {
      // Cut where the writing stopped, under a header that says so.
      EXPECT_LE(written.size(), 3 * kBlockBytes);
      EXPECT_TRUE(written == test::withTrueSizes(written));
    }
    // Nothing left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
  }
}

TEST_F(Hostile, NoThreadToBeHadSlowsTheBatchButFailsNothing) {
  const std::string big = writeInput("big.wav", 3, 1000);  // would use a worker thread
  const std::string small = writeInput("small.wav", 0, 1000);
  const CliResult plain = runCli({"remove", "-o", dir.file("expected.wav"), big});
  ASSERT_EQ(plain.status, 0);
  const std::string count = plain.out.substr(0, plain.out.find('\t'));
  CliLaunch launch{{"remove", big, small}};
  launch.env.push_back(std::string("LD_PRELOAD=") + THREAD_START_FAILS_PATH);
  launch.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  const CliResult r = runCli(launch);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, count + "\t" + big + "\n0\t" + small + "\n");
  EXPECT_TRUE(test::readFileBytes(dir.file("big_won.wav")) == test::readFileBytes(dir.file("expected.wav")));
}

TEST_F(Hostile, PeakMemoryStaysSmallWhateverTheInput) {
  if (test::kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory makes peak sizes meaningless";
  constexpr long kLimitKilobytes = 16 * 1024;
  // A 20-byte header whose fmt size asks for nearly 2 GiB, in a sparse file
  // of that length.
  const std::string huge = dir.file("huge.wav");
  {
    auto head = test::WaveBuilder().build();
    head.resize(20);
    head[16] = 0xDF;
    head[17] = head[18] = 0xFF;
    head[19] = 0x7F;
    test::writeFileBytes(huge, head);
    ASSERT_EQ(::truncate(huge.c_str(), 0x7FFFFFF3), 0);
  }
  for (const char* layout : {"--trace", "--any-layout"}) {
    SCOPED_TRACE(layout);
    const CliResult r = runCli({"detect", layout, huge});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("fmt chunk of 2147483615 bytes (at most 65536 read)"), std::string::npos) << r.err;
    EXPECT_LT(r.peakKilobytes, kLimitKilobytes);
  }
  // Many clicks, listed twice as they come.
  const std::string many = writeInput("many.wav", 40, 100);
  const CliResult r = runCli({"remove", "--clicks", dir.file("c.tsv"), "--labels", dir.file("l.txt"), many});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(r.peakKilobytes, kLimitKilobytes);
}

}  // namespace
}  // namespace vantelo
