#include "jobs/repair_marks.h"

#include <algorithm>
#include <limits>
#include <new>

namespace vantelo {

void RepairMarks::passStarted(std::uint32_t sampleRate) {
  marks_.clear();
  reported_ = 0;
  full_ = false;
  sampleRate_ = sampleRate;
  started_ = true;
}

void RepairMarks::add(const RepairMark& mark) {
  ++reported_;
  if (full_ || marks_.size() >= kMaxMarks) return;
  try {
    marks_.push_back(mark);
  } catch (const std::bad_alloc&) {
    // The review is an extra: without memory for it the pass goes on, and
    // the review shows the marks it has.
    full_ = true;
  }
}

void RepairMarks::clickFound(std::int32_t index, std::int16_t, std::int16_t) {
  add({static_cast<std::uint32_t>(index / 2), 1, static_cast<std::uint8_t>(index % 2), 0});
}

void RepairMarks::regionFound(const WideRegion& region) {
  // The end is behind the last frame.
  const std::int64_t width = std::clamp<std::int64_t>(region.end - region.start, 1, std::numeric_limits<std::uint16_t>::max());
  add({static_cast<std::uint32_t>(region.start), static_cast<std::uint16_t>(width),
       static_cast<std::uint8_t>(region.channel == 0 ? 0 : 1), 0});
}

std::size_t nearestMark(const std::vector<RepairMark>& marks, std::int64_t frame) {
  if (marks.empty()) return 0;
  const auto later = std::lower_bound(marks.begin(), marks.end(), frame,
                                      [](const RepairMark& m, std::int64_t f) { return std::int64_t{m.frame} < f; });
  const auto index = static_cast<std::size_t>(later - marks.begin());
  if (index == 0) return 0;
  if (index == marks.size()) return index - 1;
  // The one before may still reach over frame with its span.
  const RepairMark& before = marks[index - 1];
  const std::int64_t gapBefore = std::max<std::int64_t>(0, frame - (std::int64_t{before.frame} + before.width - 1));
  const std::int64_t gapAfter = std::int64_t{marks[index].frame} - frame;
  return gapBefore <= gapAfter ? index - 1 : index;
}

}  // namespace vantelo
