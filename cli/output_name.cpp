/*
 * Builds the default output path from the text alone, without asking the file system.
 */
#include "cli/output_name.h"

namespace vantelo::cli {

std::string outputBesideInput(const std::string& inputPath) {
  const auto slash = inputPath.rfind('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = inputPath.rfind('.');
  // A leading dot counts too: a/.wav gives a/_won.wav.
  const bool dotInName = dot != std::string::npos && dot >= nameStart;
  return (dotInName ? inputPath.substr(0, dot) : inputPath) + "_won.wav";
}

}  // namespace vantelo::cli
