// vantelo-cli: the detection and removal passes from the command line, for
// batch work over many files.
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/console.h"
#include "cli/kernel_choice.h"
#include "cli/options.h"
#include "engine/pass.h"
#include "vantelo_version.h"
#include "wave/output_file.h"

namespace {

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted.store(true); }

// Ctrl-C asks the running pass to stop at its next block end; a second one
// ends the program at once. Reads are not restarted, so a question waiting
// at the terminal is answered No.
void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

}  // namespace

int main(int argc, char** argv) {
  using namespace vantelo;
  using namespace vantelo::cli;
  std::setlocale(LC_ALL, "");
  if (const KernelChoice kernel = applyKernelChoiceFromEnvironment(); !kernel.error.empty()) {
    std::fprintf(stderr, "vantelo-cli: %s\n", kernel.error.c_str());
    return kExitUsage;
  }

  const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.kind) {
    case ParseResult::Kind::Help:
      std::fputs(usageText().c_str(), stdout);
      return kExitOk;
    case ParseResult::Kind::Version:
      std::printf("vantelo-cli %s\n", kVersion);
      return kExitOk;
    case ParseResult::Kind::UsageError:
      std::fprintf(stderr, "vantelo-cli: %s\n\n%s", parsed.error.c_str(), usageText().c_str());
      return kExitUsage;
    case ParseResult::Kind::Run:
      break;
  }
  const Options& options = parsed.options;
  installInterruptHandler();

  ConsoleReporter::Streams streams;
  streams.progressBar = ::isatty(STDERR_FILENO) == 1;
  if (::isatty(STDIN_FILENO) == 1) {
    streams.askTerminal = [](const std::string& q) { return askOnTerminal(q, stderr); };
  }
  ConsoleReporter reporter(options, streams);
  const auto stopRequested = [] { return interrupted.load(); };

  int status = kExitOk;
  for (const std::string& file : options.files) {
    PassRequest request;
    request.mode = options.mode;
    request.inputPath = file;
    request.outputPath = options.output ? *options.output : derivedOutputPath(file);
    request.sensitivity = options.sensitivity;
    const PassResult result = runPass(request, stopRequested, reporter, reporter);
    reporter.clearBar();
    if (result.outcome == PassOutcome::Completed) {
      if (!options.trace) {
        std::printf("%d\t%s\n", result.count, file.c_str());
        std::fflush(stdout);
      }
    } else {
      status = kExitFailed;
    }
    if (interrupted.load()) return kExitInterrupted;
  }
  return status;
}
