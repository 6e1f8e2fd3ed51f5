#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/pass.h"

namespace vantelo::cli {

enum class OverwritePolicy { Ask, Yes, No };

// The name that stands for standard input (as a FILE) or standard output
// (as the value of --output, --clicks or --labels).
inline constexpr const char* kStandardStream = "-";

struct Options {
  PassMode mode = PassMode::Detect;
  // --mode: the spike test (the default) or the wide mode.
  RepairMode repair = RepairMode::Spike;
  Sensitivity sensitivity = Sensitivity::Mid;
  std::optional<std::string> output;
  OverwritePolicy overwrite = OverwritePolicy::Ask;
  bool trace = false;
  bool json = false;
  bool quiet = false;
  // Accept any order of chunks before the data chunk (the RIFF chunk walk).
  bool anyLayout = false;
  // Remove: an output that is already the complete repair of its input is
  // left as it is and its file skipped, so that a stopped batch can resume.
  bool skipDone = false;
  // remove: flush each output to the disk before it takes its name.
  bool sync = true;
  std::optional<std::string> clicks;  // the click list
  std::optional<std::string> labels;  // the label track
  std::optional<std::string> difference;  // remove: input minus output, as a wave file
  std::vector<std::string> files;
};

struct ParseResult {
  enum class Kind { Run, Help, Version, UsageError } kind = Kind::UsageError;
  Options options;
  std::string error;  // for UsageError: one line, without the program's name
};

// Parses the arguments after the program name, GNU style: options and files
// in any order, bundled short options (-ys high), --name=value, and "--"
// before files that begin with "-".
[[nodiscard]] ParseResult parseOptions(const std::vector<std::string>& args);

// The whole help, for --help.
[[nodiscard]] std::string usageText();

// The line that follows a usage error.
[[nodiscard]] std::string usageHint();

// What is wrong when more than one of --trace, --json, --clicks -,
// --labels - and -o - would use standard output; empty when at most one does.
[[nodiscard]] std::string standardOutputConflict(const Options& options);

// True when standard output carries the click list, the labels or the
// repaired file, so that the count lines go to standard error.
[[nodiscard]] bool standardOutputCarriesData(const Options& options);

}  // namespace vantelo::cli
