#pragma once

#include <functional>

#include "cli/console.h"
#include "cli/options.h"
#include "engine/pass.h"

namespace vantelo::cli {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// A file was held by another process's pass (and nothing failed): worth a
// retry later. The number of EX_TEMPFAIL, which says the same to mail and
// job systems.
inline constexpr int kExitBusy = 75;
inline constexpr int kExitSignalBase = 128;  // plus the number of the signal

// How the batch runs one pass: runPass by default; a test may hand in another.
using PassRunner = std::function<PassResult(const PassRequest&, const std::function<bool()>& stopRequested,
                                            ProgressSink&, Messenger&)>;

// Runs the pass of every FILE in turn: reads standard input for "-", writes
// the click list and labels, prints the count line or JSON object of each
// file and the reason of each refusal, and goes on after a file that fails
// in any way, even by an exception. Ends early after a stop signal or when
// standard output has been closed. Returns the exit status.
[[nodiscard]] int runBatch(const Options& options, ConsoleReporter& console, const PassRunner& runner = {});

}  // namespace vantelo::cli
