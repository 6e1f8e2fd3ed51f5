#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/block_layout.h"
#include "engine/click.h"

// The test of one block in its buffer, and the record of what it repaired.
// A pass tests a block whole, then reports its clicks in order from the
// record, so that a block may be tested on another thread than the one
// that reports it.
namespace vantelo {

// Slots of a block buffer: 40 of history (the repaired tail of the block
// before), the block's 65536 samples, and the next block's first two,
// read ahead so that the last two samples meet their true next neighbours.
inline constexpr std::ptrdiff_t kBlockEnd = kHistorySlots + kBlockSamples;
inline constexpr std::ptrdiff_t kBufferSlots = kBlockEnd + kLookaheadSlots;
// What a block hands the next: its tail as history, and the read-ahead.
inline constexpr std::ptrdiff_t kCarrySlots = kHistorySlots + kLookaheadSlots;

// A click found in a block: its slot, and its value before and after the repair.
struct BlockClick {
  std::int32_t slot = 0;
  std::int16_t before = 0;
  std::int16_t after = 0;
};

// Tests slots kHistorySlots to end − 1 of x in order, repairing each click
// before going on, and appends each click to clicks.
void testBlock(std::int16_t* x, std::ptrdiff_t end, ClickThresholds thresholds, std::vector<BlockClick>& clicks);

// Takes the repairs of clicks back, the last first: x then holds what the
// block held before it was tested.
void undoRepairs(std::int16_t* x, const std::vector<BlockClick>& clicks);

}  // namespace vantelo
