#pragma once

#include <string>

#include "wave/wave_header.h"

namespace vantelo::cli {

// Whether an existing output is the complete repair of its input: the
// input's header fields (all but the RIFF size and the data size, which the
// output states of itself), the fmt chunk byte for byte, and as many sample
// bytes as the input's data holds. A stopped or failed removal leaves a
// valid but shorter wave file under the output's name, which only this tells
// from a finished one. False when either cannot be read as a wave file.
[[nodiscard]] bool isCompleteRepair(const std::string& input, const std::string& output, HeaderLayout inputLayout);

}  // namespace vantelo::cli
