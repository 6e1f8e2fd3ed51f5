#pragma once

#include <string>

namespace vantelo::cli {

// Where remove writes when no -o is given: beside the input, in the input's
// folder, under the input's file name with everything from its last "."
// replaced by "_won.wav" ("_won.wav" added when the file name has no ".").
// A "." in a folder name never counts: rec.wav/take gives rec.wav/take_won.wav.
[[nodiscard]] std::string outputBesideInput(const std::string& inputPath);

}  // namespace vantelo::cli
