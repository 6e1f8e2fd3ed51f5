#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/block_scan.h"

namespace vantelo {

class OutputFile;

// Input minus output, sample by sample, saturated to 16 bits: what a
// restorer listens to, to hear that only clicks were taken. Zero wherever
// the removal left the input as it was.
[[nodiscard]] inline std::int16_t differenceOf(std::int16_t input, std::int16_t output) {
  const std::int32_t d = std::int32_t{input} - std::int32_t{output};
  return static_cast<std::int16_t>(d > 32767 ? 32767 : d < -32768 ? -32768 : d);
}

// Writes a removal's difference samples to their own output, behind its
// header copy, in step with the repaired samples. Holds one block of room,
// all zero between writes, so that a block with a few clicks costs their
// few stores and one write.
class DifferenceWriter {
public:
  explicit DifferenceWriter(OutputFile& file);

  // The first count samples of a spike pass's block: zero but at its
  // clicks (slots of the block buffer), where the input was before and the
  // output after. False when the write failed.
  [[nodiscard]] bool writeBlock(const std::vector<BlockClick>& clicks, std::size_t count);

  // count samples of input minus those of output. False when a write failed.
  [[nodiscard]] bool write(const std::int16_t* input, const std::int16_t* output, std::size_t count);

private:
  OutputFile& file_;
  std::vector<std::int16_t> room_;
};

}  // namespace vantelo
