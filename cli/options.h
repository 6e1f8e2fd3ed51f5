#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/pass.h"

namespace vantelo::cli {

enum class OverwritePolicy { Ask, Yes, No };

struct Options {
  PassMode mode = PassMode::Detect;
  Sensitivity sensitivity = Sensitivity::Mid;
  std::optional<std::string> output;
  OverwritePolicy overwrite = OverwritePolicy::Ask;
  bool trace = false;
  std::vector<std::string> files;
};

struct ParseResult {
  enum class Kind { Run, Help, Version, UsageError } kind = Kind::UsageError;
  Options options;
  std::string error;  // for UsageError
};

// Parses the arguments after the program name.
[[nodiscard]] ParseResult parseOptions(const std::vector<std::string>& args);

// The usage text, for --help and after a usage error.
[[nodiscard]] std::string usageText();

}  // namespace vantelo::cli
