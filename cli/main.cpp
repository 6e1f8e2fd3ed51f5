// vantelo-cli: the detection and removal passes from the command line, for
// batch work over many files.
#include <clocale>
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "cli/batch.h"
#include "cli/console.h"
#include "cli/kernel_choice.h"
#include "cli/options.h"
#include "cli/process_setup.h"
#include "cli/stream_names.h"
#include "vantelo_version.h"

int main(int argc, char** argv) {
  using namespace vantelo::cli;
  // Before anything is opened (setlocale opens the locale's files): a closed
  // standard descriptor must not be taken by a file of ours.
  if (!ensureStandardDescriptors()) return kExitFailed;
  installSignalHandlers();
  std::setlocale(LC_ALL, "");
  // This comes before the options are read, so a refused kernel name ends even a --help call with
  // kExitUsage.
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
      std::printf("vantelo-cli %s\n", vantelo::kVersion);
      return kExitOk;
    case ParseResult::Kind::UsageError:
      std::fprintf(stderr, "vantelo-cli: %s\n%s\n", parsed.error.c_str(), usageHint().c_str());
      return kExitUsage;
    case ParseResult::Kind::Run:
      break;
  }
  // The parse result is const, so the steps below work on a copy. The conflict check, the reporter
  // and the batch all see the options as nameStandardOutputByIdentity leaves them, which is why it
  // runs first.
  Options options = parsed.options;
  nameStandardOutputByIdentity(options);
  if (const std::string conflict = outputNameConflict(options); !conflict.empty()) {
    std::fprintf(stderr, "vantelo-cli: %s\n%s\n", conflict.c_str(), usageHint().c_str());
    return kExitUsage;
  }

  ConsoleReporter::Streams streams;
  streams.progressBar = ::isatty(STDERR_FILENO) == 1;
  winsize size{};
  // A terminal may report a width of 0 when it does not know its size. The default of 80 columns
  // then stays.
  if (streams.progressBar && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    streams.columns = size.ws_col;
  }
  if (::isatty(STDIN_FILENO) == 1) {
    streams.askTerminal = [](const std::string& q) { return askOnTerminal(q, stderr); };
  }
  // The reporter holds a reference to the options, not a copy, so they must outlive it and be
  // final by now. Both live until main returns, after the batch is over.
  ConsoleReporter reporter(options, streams);
  return runBatch(options, reporter);
}
