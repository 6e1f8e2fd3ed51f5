#pragma once

#include <cstddef>

// The sizes a pass's blocks share with the code that tests and carries
// them, apart from the pass itself, so that the block test need not know
// the pass.
namespace vantelo {

// Samples per block: the pass reads, checks for a stop and writes this many at a time.
inline constexpr std::ptrdiff_t kBlockSamples = 65536;
// Slots behind the block: the first same-channel sample of each channel of
// the next block, read ahead so that the last two samples of a block are
// tested against their true next neighbours.
inline constexpr std::ptrdiff_t kLookaheadSlots = 2;

}  // namespace vantelo
