// The program at a terminal: the progress bar names the file, the question
// names the output and takes its answer there. A pseudo-terminal stands in
// for the user's.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/console.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliLaunch;
using test::CliResult;

// A pseudo-terminal of the given width: the test holds the master side,
// the program gets the other.
class Terminal {
public:
  explicit Terminal(int columns) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    user_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (user_ < 0) return;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ::ioctl(user_, TIOCSWINSZ, &size);
  }
  ~Terminal() {
    closeUserSide();
    if (master_ >= 0) ::close(master_);
  }
  // False where the system gives no pseudo-terminal (some containers).
  [[nodiscard]] bool ready() const { return master_ >= 0 && user_ >= 0; }
  [[nodiscard]] int userSide() const { return user_; }
  // Once the program has it, the test lets go of its own copy, so that the
  // terminal ends when the program does.
  void closeUserSide() {
    if (user_ >= 0) ::close(user_);
    user_ = -1;
  }
  // Reads what the terminal shows until text appears (or it ends); true when it did.
  bool readUntil(const std::string& text) {
    while (shown.find(text) == std::string::npos) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // EIO once the program has gone
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  std::string shown;

private:
  int master_ = -1;
  int user_ = -1;
};

class AtTerminal : public ::testing::Test {
protected:
  std::string writeWave(const std::string& name, std::size_t n) {
    std::vector<std::int16_t> samples(n, 0);
    samples[n / 2 + 1] = 9000;
    const std::string path = dir.file(name);
    test::writeFileBytes(path, test::WaveBuilder().samples(samples).build());
    return path;
  }
  test::TempDir dir;
};

TEST_F(AtTerminal, TheProgressBarNamesTheFileAndFitsTheLine) {
  const std::string first = writeWave("first.wav", 300000);
  const std::string second = writeWave(std::string(60, 'x') + "-second.wav", 300000);
  Terminal terminal(80);
  if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal here";
  CliLaunch launch{{"detect", first, second}};
  launch.stderrFd = terminal.userSide();
  test::RunningCli cli(launch);
  terminal.closeUserSide();
  terminal.readUntil("\x01");  // to the end
  const CliResult r = cli.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(terminal.shown.find("\r" + first + " [#"), std::string::npos);
  EXPECT_NE(terminal.shown.find("100.0%  1"), std::string::npos);
  // A name too long for the line keeps its end.
  EXPECT_NE(terminal.shown.find("\r...xxxxxxx"), std::string::npos);
  EXPECT_NE(terminal.shown.find("xx-second.wav [#"), std::string::npos);
  // Every state of the bar fits in 79 columns.
  std::size_t start = 0;
  for (std::size_t cr; (cr = terminal.shown.find('\r', start)) != std::string::npos; start = cr + 1) {
    const std::string state = terminal.shown.substr(start, cr - start);
    if (state.find(" [") == std::string::npos) continue;  // a message, not the bar
    EXPECT_LE(state.size(), 79u + 3u) << state;  // "\033[K" ends each
  }
  // Quiet: no bar at all.
  Terminal quiet(80);
  launch.args = {"detect", "-q", first};
  launch.stderrFd = quiet.userSide();
  test::RunningCli q(launch);
  quiet.closeUserSide();
  quiet.readUntil("\x01");
  EXPECT_EQ(q.finish().status, 0);
  EXPECT_EQ(quiet.shown, "");
}

TEST_F(AtTerminal, TheQuestionNamesTheOutputAndTakesTheAnswer) {
  const std::string in = writeWave("in.wav", 1000);
  const std::string out = dir.file("in_won.wav");
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    test::writeFileBytes(out, {1, 2, 3});
    Terminal terminal(80);
    if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal here";
    CliLaunch launch{{"remove", in}};
    launch.stdinFd = terminal.userSide();
    launch.stderrFd = terminal.userSide();
    test::RunningCli cli(launch);
    terminal.closeUserSide();
    ASSERT_TRUE(terminal.readUntil("vantelo-cli: " + out + ": 書き込みファイルが既に存在します。オーバーライトしますか？ [y/N] "));
    terminal.type(std::string(answer) + "\n");
    terminal.readUntil("\x01");
    const CliResult r = cli.finish();
    if (answer[0] == 'y') {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(test::readFileBytes(out).size(), 44u + 2000u);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(test::readFileBytes(out), (std::vector<std::uint8_t>{1, 2, 3}));
    }
  }
}

TEST_F(AtTerminal, StandardInputAtATerminalIsNoWaveFile) {
  Terminal terminal(80);
  if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal here";
  CliLaunch launch{{"detect", "-"}};
  launch.stdinFd = terminal.userSide();
  test::RunningCli cli(launch);
  terminal.closeUserSide();
  const CliResult r = cli.finish();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantelo-cli: -: standard input is a terminal: pipe a wave file into it\n");
}

TEST_F(AtTerminal, NoWaveFileIsWrittenToATerminal) {
  const std::string in = writeWave("in.wav", 1000);
  Terminal terminal(80);
  if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal here";
  CliLaunch launch{{"remove", "-o", "-", in}};
  launch.stdoutFd = terminal.userSide();
  test::RunningCli cli(launch);
  terminal.closeUserSide();
  terminal.readUntil("\x01");
  const CliResult r = cli.finish();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantelo-cli: -: standard output is a terminal: redirect it or pipe it on\n");
  EXPECT_EQ(terminal.shown, "");
}

TEST(FitToColumns, KeepsTheEndOfANameThatIsTooLong) {
  EXPECT_EQ(cli::fitToColumns("take.wav", 20), "take.wav");
  EXPECT_EQ(cli::fitToColumns("take.wav", 8), "take.wav");
  EXPECT_EQ(cli::fitToColumns("/very/long/path/take.wav", 12), ".../take.wav");
  EXPECT_EQ(cli::fitToColumns("/very/long/path/take.wav", 11), "...take.wav");
  EXPECT_EQ(cli::fitToColumns("a\nb", 10), "a?b");
  EXPECT_EQ(cli::fitToColumns("take.wav", 3), "");
}

}  // namespace
}  // namespace vantelo
