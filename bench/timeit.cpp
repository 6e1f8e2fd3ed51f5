// Runs a command several times and prints the medians of its wall time and
// of its CPU time (user + system), in seconds, and its largest peak
// resident size in kilobytes:
//   vantelo-timeit RUNS [--fresh PATH] COMMAND [ARGS...]
// --fresh removes PATH before each run (untimed), so that a command that
// writes PATH always creates it anew.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS [--fresh PATH] COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  int first = 2;
  const char* fresh = nullptr;
  if (argc > 4 && std::string(argv[2]) == "--fresh") {
    fresh = argv[3];
    first = 4;
  }
  std::vector<double> walls, cpus;
  long peak = 0;
  for (int r = 0; r < runs; ++r) {
    if (fresh != nullptr) unlink(fresh);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execvp(argv[first], argv + first);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s failed\n", argv[first]);
      return 1;
    }
    walls.push_back(static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9);
    cpus.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    peak = std::max(peak, usage.ru_maxrss);
  }
  std::printf("%.4f %.4f %ld\n", median(walls), median(cpus), peak);
  return 0;
}
