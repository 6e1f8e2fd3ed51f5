// Times two commands side by side, interleaved, so that a change in the
// machine's state (page cache, frequency, another process) weighs on both:
//   vantelo-pairtime RUNS [--before SHELL-COMMAND] A [ARGS...] --vs B [ARGS...]
// Each round runs A and B once, the order alternating from round to round,
// and the --before command (untimed, through /bin/sh) ahead of every run,
// for example to delete the outputs so that both sides write new files.
// Prints, on one line: the median wall time of A and of B in seconds, the
// median of the per-round ratios A ÷ B, and the largest peak resident size
// of A in kilobytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool runShell(const char* command) {
  if (command == nullptr) return true;
  const int status = std::system(command);
  return status == 0;
}

// Runs argv with its output thrown away; the wall time in seconds, or a
// negative value when it failed. peak takes the largest resident size seen.
double timeRun(char** argv, long& peak) {
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "vantelo-pairtime: %s failed\n", argv[0]);
    return -1;
  }
  peak = std::max(peak, usage.ru_maxrss);
  return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s RUNS [--before SHELL-COMMAND] A [ARGS...] --vs B [ARGS...]\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  int first = 2;
  const char* before = nullptr;
  if (std::strcmp(argv[2], "--before") == 0) {
    before = argv[3];
    first = 4;
  }
  int vs = first;
  while (vs < argc && std::strcmp(argv[vs], "--vs") != 0) ++vs;
  if (vs == first || vs + 1 >= argc) {
    std::fprintf(stderr, "%s: give two commands, separated by --vs\n", argv[0]);
    return 2;
  }
  argv[vs] = nullptr;  // ends A's arguments
  char** a = argv + first;
  char** b = argv + vs + 1;

  std::vector<double> timesA, timesB, ratios;
  long peakA = 0, peakB = 0;
  for (int round = 0; round < runs; ++round) {
    double ta = 0, tb = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool runA = (round + turn) % 2 == 0;
      if (!runShell(before)) {
        std::fprintf(stderr, "%s: the --before command failed\n", argv[0]);
        return 1;
      }
      const double t = runA ? timeRun(a, peakA) : timeRun(b, peakB);
      if (t < 0) return 1;
      (runA ? ta : tb) = t;
    }
    timesA.push_back(ta);
    timesB.push_back(tb);
    ratios.push_back(ta / tb);
  }
  std::printf("%.4f %.4f %.3f %ld\n", median(timesA), median(timesB), median(ratios), peakA);
  return 0;
}
