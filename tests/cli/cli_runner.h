#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace vantelo::test {

// How to start vantelo-cli for a test.
struct CliLaunch {
  CliLaunch() = default;
  CliLaunch(std::vector<std::string> arguments) : args(std::move(arguments)) {}

  std::vector<std::string> args;
  std::string stdinPath = "/dev/null";  // opened as standard input
  int stdinFd = -1;                     // or this descriptor, when not -1
  int stdoutFd = -1;                    // standard output on this descriptor instead of a pipe
  int stderrFd = -1;                    // standard error on this descriptor instead of a pipe
  std::vector<int> closed;              // of 0, 1 and 2: left closed in the program
  // NAME=VALUE added to the environment; the C locale unless a test says
  // otherwise, so that the system's reasons read the same everywhere.
  std::vector<std::string> env{"LC_ALL=C"};
  long long fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes, when not -1
  int uid = -1;                         // run as this user (and group of that number), when not -1
};

struct CliResult {
  int status = -1;  // the exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out, err;
  long peakKilobytes = 0;  // peak resident size
};

// A running vantelo-cli: standard output and error come through pipes.
class RunningCli {
public:
  explicit RunningCli(const CliLaunch& launch);
  ~RunningCli();
  RunningCli(const RunningCli&) = delete;
  RunningCli& operator=(const RunningCli&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Reads standard output up to and including the next line that starts
  // with prefix; false at the end of output. Lines read go to out.
  bool readUntil(const std::string& prefix);
  // Reads both pipes to their ends and waits for the program.
  CliResult finish();

private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  CliResult result_;
  std::size_t scanned_ = 0;
};

// Runs vantelo-cli to its end.
CliResult runCli(const CliLaunch& launch);
inline CliResult runCli(std::vector<std::string> args) { return runCli(CliLaunch{std::move(args)}); }

// err with the seconds of its summary line (the line that ends a call over
// many files) written as "S", so that a test can compare it whole.
[[nodiscard]] std::string summarySecondsHidden(const std::string& err);

// Whether this build runs under AddressSanitizer or ThreadSanitizer, whose
// shadow memory makes peak sizes meaningless.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace vantelo::test
