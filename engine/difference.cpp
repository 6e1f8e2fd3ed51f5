/*
 * Builds saturated input-minus-output samples in one reused block buffer and writes them out,
 * either from a click list or from two whole sample runs.
 */
#include "engine/difference.h"

#include <algorithm>

#include "wave/output_file.h"

namespace vantelo {

DifferenceWriter::DifferenceWriter(OutputFile& file) : file_(file), room_(static_cast<std::size_t>(kBlockSamples), 0) {}

bool DifferenceWriter::writeBlock(const std::vector<BlockClick>& clicks, std::size_t count) {
  // Slots count the history too, so slot kHistorySlots lands at index 0.
  for (const BlockClick& c : clicks) room_[static_cast<std::size_t>(c.slot - kHistorySlots)] = differenceOf(c.before, c.after);
  const bool written = writeSamples(file_, room_.data(), count);
  for (const BlockClick& c : clicks) room_[static_cast<std::size_t>(c.slot - kHistorySlots)] = 0;
  return written;
}

bool DifferenceWriter::write(const std::int16_t* input, const std::int16_t* output, std::size_t count) {
  while (count > 0) {
    // Longer runs go in pieces: room_.size() + 5 samples take two writes, the second of 5.
    const std::size_t n = std::min(count, room_.size());
    std::transform(input, input + n, output, room_.begin(), differenceOf);
    const bool written = writeSamples(file_, room_.data(), n);
    // Cleared before the failure return, since writeBlock stores only its clicks and relies on
    // zeros elsewhere.
    std::fill_n(room_.begin(), n, std::int16_t{0});
    if (!written) return false;
    input += n;
    output += n;
    count -= n;
  }
  return true;
}

}  // namespace vantelo
