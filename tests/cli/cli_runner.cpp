/*
 * Runs the command-line program as a child process and collects its output, exit status and peak
 * memory. The constructor prepares pipes, arguments and environment before the fork, and
 * startChild then arranges the descriptors, limits and user before exec. readUntil and finish
 * gather output in the same result, so lines read early are still in what finish returns. A
 * descriptor or process id of -1 means there is nothing left to read or wait for.
 */
#include "cli/cli_runner.h"

#include <regex>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantelo::test {
namespace {

bool has(const std::vector<int>& fds, int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); }

// Everything that must happen between fork and exec, using only calls that
// are safe there.
[[noreturn]] void startChild(const CliLaunch& launch, int out, int err, char** argv, char** envp) {
  // A descriptor given by the launch wins over the path.
  const int in = launch.stdinFd >= 0 ? launch.stdinFd : ::open(launch.stdinPath.c_str(), O_RDONLY);
  if (in < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(launch.stdoutFd >= 0 ? launch.stdoutFd : out, 1);
  ::dup2(launch.stderrFd >= 0 ? launch.stderrFd : err, 2);
  ::close_range(3, ~0U, 0);
  // Must follow the dup2 calls, which would open 0, 1 and 2 again.
  for (int fd : launch.closed) ::close(fd);
  if (launch.fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (launch.uid >= 0) {
    const auto id = static_cast<uid_t>(launch.uid);
    // Groups and gid go first: once setuid has given up root, the process may no longer change
    // them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(125);
  }
  // The program starts as a shell would start it: default signal actions.
  for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
  // A blocked signal stays blocked across exec, so the mask is emptied too.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// Reads what is there; false at the end.
bool drainSome(int& fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  // Nothing was read, but the pipe is not at its end, so the caller should try again.
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    ::close(fd);
    // fd is the caller's own member, so this also tells finish and readUntil that the pipe is
    // done.
    fd = -1;
    return false;
  }
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

RunningCli::RunningCli(const CliLaunch& launch) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  const bool captureOut = !has(launch.closed, 1) && launch.stdoutFd < 0;
  const bool captureErr = !has(launch.closed, 2) && launch.stderrFd < 0;
  if ((captureOut && ::pipe2(out, O_CLOEXEC) != 0) || (captureErr && ::pipe2(err, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> args{VANTELO_CLI_PATH};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // The pointers lead into args, which must not grow or change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings(launch.env);
  std::vector<char*> envp;
  // A name the launch sets replaces the inherited one: the first of two
  // entries of a name is the one a program sees.
  const auto overridden = [&](const char* entry) {
    // The "=" is part of the comparison, so TMP=/a is not taken for overridden by TMPDIR=/b.
    const std::string name(entry, std::strcspn(entry, "="));
    return std::any_of(envStrings.begin(), envStrings.end(),
                       [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) envp.push_back(*e);
  }
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) startChild(launch, out[1], err[1], argv.data(), envp.data());
  // While the parent held a write end, reading would never reach the end of the pipe.
  if (out[1] >= 0) ::close(out[1]);
  if (err[1] >= 0) ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

// Kills a program that finish has not yet waited for, then reaps it, so a test that stops early
// leaves no process behind.
RunningCli::~RunningCli() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    finish();
  }
}

// scanned_ stays behind the matched line, so the next call goes on from there. False means that
// output ended, or was not captured.
bool RunningCli::readUntil(const std::string& prefix) {
  for (;;) {
    // Whole lines not yet looked at.
    for (std::size_t end; (end = result_.out.find('\n', scanned_)) != std::string::npos; scanned_ = end + 1) {
      if (result_.out.compare(scanned_, prefix.size(), prefix) == 0) {
        scanned_ = end + 1;
        return true;
      }
    }
    if (out_ < 0 || !drainSome(out_, result_.out)) return false;
  }
}

CliResult RunningCli::finish() {
  // Both pipes at once: a program blocked on one must not wait for the other.
  while (out_ >= 0 || err_ >= 0) {
    // poll ignores a negative descriptor, so a pipe that is done needs no special case.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (out_ >= 0 && fds[0].revents != 0) drainSome(out_, result_.out);
    if (err_ >= 0 && fds[1].revents != 0) drainSome(err_, result_.err);
  }
  // Skipped on a second call, which returns the same result.
  if (pid_ > 0) {
    int status = 0;
    // wait4 gives the usage of this one child, with the peak in kilobytes on Linux.
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result_.peakKilobytes = usage.ru_maxrss;
    pid_ = -1;
  }
  return result_;
}

CliResult runCli(const CliLaunch& launch) { return RunningCli(launch).finish(); }

// Turns "1 clicks, 0.012 s" into "1 clicks, S s" so that the summary can be compared exactly; text
// without such a line comes back unchanged.
std::string summarySecondsHidden(const std::string& err) {
  static const std::regex seconds(R"((vantelo-cli: \d+ files, [^\n]*, )\d+\.\d{3} s\n)");
  return std::regex_replace(err, seconds, "$1S s\n");
}

}  // namespace vantelo::test
