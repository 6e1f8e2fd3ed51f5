// Runs the vantelo-cli program itself on fixture files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "support/temp_dir.h"
#include "support/wave_fixture.h"

extern char** environ;

namespace vantelo {
namespace {

struct CliResult {
  int status = -1;
  std::string out, err;
};

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return s;
}

// Standard input is /dev/null, so the program never sees a terminal.
CliResult runCli(const std::vector<std::string>& args) {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> all{VANTELO_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  CliResult r;
  EXPECT_EQ(spawned, 0);
  // The pipes are read one after the other; the outputs here are small.
  r.out = drain(out[0]);
  r.err = drain(err[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return r;
}

class CliRun : public ::testing::Test {
protected:
  std::string writeWave(const std::string& name, const std::vector<std::int16_t>& samples) {
    const std::string path = dir.file(name);
    test::writeFileBytes(path, test::WaveBuilder().samples(samples).build());
    return path;
  }
  test::TempDir dir;
};

TEST_F(CliRun, DetectAndRemoveAgreeOnTheCount) {
  std::vector<std::int16_t> samples(200000, 0);
  std::mt19937 rng(3);
  for (int i = 0; i < 40; ++i) samples[std::uniform_int_distribution<std::size_t>(100, 199000)(rng)] = 9000;
  const std::string in = writeWave("take.wav", samples);

  const CliResult detect = runCli({"detect", in});
  ASSERT_EQ(detect.status, 0) << detect.err;
  const std::string count = detect.out.substr(0, detect.out.find('\t'));
  EXPECT_EQ(detect.out, count + "\t" + in + "\n");
  EXPECT_GT(std::stoi(count), 30);
  EXPECT_EQ(detect.err, "終了しました。\n");

  const CliResult remove = runCli({"remove", in});
  ASSERT_EQ(remove.status, 0) << remove.err;
  EXPECT_EQ(remove.out, count + "\t" + in + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("take_won.wav")));

  // Nothing left to find in the repaired copy of isolated spikes.
  const CliResult again = runCli({"detect", dir.file("take_won.wav")});
  EXPECT_EQ(again.out, "0\t" + dir.file("take_won.wav") + "\n");
}

TEST_F(CliRun, RemoveOnACleanFileFromSilenceCopiesItExactly) {
  std::vector<std::int16_t> samples(70000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i / 2) % 400);
  const std::string in = writeWave("ramp.wav", samples);
  const CliResult r = runCli({"remove", "-o", dir.file("copy.wav"), in});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::readFileBytes(dir.file("copy.wav")), test::readFileBytes(in));
}

TEST_F(CliRun, NothingIsOverwrittenWithoutAYes) {
  const std::string in = writeWave("a.wav", {0, 0, 5000, 0});
  const std::string out = dir.file("a_won.wav");
  test::writeFileBytes(out, {1, 2, 3});

  CliResult r = runCli({"remove", in});  // no terminal: answered No
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::readFileBytes(out), (std::vector<std::uint8_t>{1, 2, 3}));

  r = runCli({"remove", "-n", in});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::readFileBytes(out), (std::vector<std::uint8_t>{1, 2, 3}));

  r = runCli({"remove", "-y", in});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\t" + in + "\n");
  EXPECT_EQ(test::readFileBytes(out).size(), 44u + 8u);
}

TEST_F(CliRun, ARefusedFileDoesNotStopTheOthers) {
  const std::string good = writeWave("good.wav", {1, 2, 3, 4});
  const std::string bad = dir.file("notes.txt");
  test::writeFileBytes(bad, {1});
  const CliResult r = runCli({"detect", bad, good, dir.file("missing.wav")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0\t" + good + "\n");
  EXPECT_EQ(r.err,
            "指定したファイルはWaveファイルではありません。\n"
            "終了しました。\n"
            "ファイルのオープンに失敗しました。\n"
            "指定したファイルはこのプログラムで処理できるWaveファイルではありません。\n");
}

TEST_F(CliRun, TraceOfASmallPass) {
  const std::string in = writeWave("t.wav", {0, 0, 5000, 0});
  test::writeFileBytes(dir.file("t_won.wav"), {9});
  const CliResult r = runCli({"remove", "--trace", "-y", in});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "mode remove\n"
            "question 書き込みファイルが既に存在します。オーバーライトしますか？ yes\n"
            "range 4\n"
            "count 0\n"
            "position 0 0.0%\n"
            "position 1 25.0%\n"
            "count 1\n"
            "position 2 50.0%\n"
            "position 3 75.0%\n"
            "position 4 100.0%\n"
            "message 終了しました。\n");
}

TEST_F(CliRun, TracePercentFollowsTheBarMaximumAcrossPasses) {
  const std::string three = writeWave("three.wav", {0, 0, 0});
  const std::string empty = writeWave("empty.wav", {});
  const CliResult r = runCli({"detect", "--trace", three, empty});
  EXPECT_EQ(r.status, 0);
  // An empty file keeps the previous maximum (3), as the window's bar does.
  EXPECT_EQ(r.out,
            "mode detect\nrange 3\ncount 0\nposition 0 0.0%\nposition 1 33.3%\nposition 2 66.7%\n"
            "position 3 100.0%\nmessage 終了しました。\n"
            "mode detect\nrange 0\ncount 0\nposition 0 0.0%\nmessage 終了しました。\n");
}

TEST_F(CliRun, UsageErrorsExitWith2AndShowTheUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"detect"}, {"detect", "-s", "max", "x.wav"}, {"remove", "-o", "o.wav", "a.wav", "b.wav"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
  const CliResult help = runCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage:"), std::string::npos);
  const CliResult version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vantelo-cli 1.2\n");
}

}  // namespace
}  // namespace vantelo
