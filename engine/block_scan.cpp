/*
 * Repairs a block's clicks in place and logs each old value, from which the block can be restored.
 */
#include "engine/block_scan.h"

#include "engine/click_scan.h"

namespace vantelo {

void testBlock(std::int16_t* x, std::ptrdiff_t end, ClickThresholds thresholds, std::vector<BlockClick>& clicks) {
  constexpr int kChannels = 2;
  // Resuming at s + 1 lets slot s + 2 be judged against the repaired value.
  for (std::ptrdiff_t s = findClick(x, kHistorySlots, end, thresholds); s < end;
       s = findClick(x, s + 1, end, thresholds)) {
    const std::int16_t before = x[s];
    repairClick(x, s, kChannels);
    clicks.push_back({static_cast<std::int32_t>(s), before, x[s]});
  }
}

void undoRepairs(std::int16_t* x, const std::vector<BlockClick>& clicks) {
  for (auto c = clicks.rbegin(); c != clicks.rend(); ++c) x[c->slot] = c->before;
}

}  // namespace vantelo
