#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/pass.h"

namespace vantelo {

// Where one click or wide region is: eight bytes, so that a scratchy record
// with half a million clicks costs 4 MB.
struct RepairMark {
  std::uint32_t frame = 0;  // the first frame it covers
  std::uint16_t width = 1;  // frames it covers: 1 for a spike, saturated at 65535
  std::uint8_t channel = 0;  // 0 left, 1 right
  std::uint8_t unused = 0;
};
static_assert(sizeof(RepairMark) == 8);

// Gathers what a pass reports of its clicks (one sample each) or regions
// (spans of the wide mode), in the order of their start frames, for the
// window's review. Filled on the job's thread, read on the window's once
// the job has ended. Holds at most kMaxMarks (fewer when memory runs out:
// the pass never fails for the review's sake); the count tells of the rest.
class RepairMarks final : public ClickObserver {
public:
  // 32 MB of marks; a file with more still reports its count.
  static constexpr std::size_t kMaxMarks = std::size_t{1} << 22;

  void passStarted(std::uint32_t sampleRate) override;
  void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) override;
  void regionFound(const WideRegion& region) override;
  // How the pass ended: the marks are for review only after it has run.
  void passEnded(PassOutcome outcome) { outcome_ = outcome; }

  [[nodiscard]] const std::vector<RepairMark>& marks() const { return marks_; }
  [[nodiscard]] std::uint32_t sampleRate() const { return sampleRate_; }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] std::optional<PassOutcome> outcome() const { return outcome_; }
  // Clicks and regions reported, those beyond kMaxMarks included.
  [[nodiscard]] std::uint64_t reported() const { return reported_; }
  // For tests and callers that gather marks of their own.
  void add(const RepairMark& mark);

private:
  std::vector<RepairMark> marks_;
  std::uint32_t sampleRate_ = 0;
  std::uint64_t reported_ = 0;
  bool started_ = false;
  bool full_ = false;
  std::optional<PassOutcome> outcome_;
};

// The index of the mark whose span is nearest to frame in marks ordered by
// their start frames (the earlier of two as near); 0 when there are none.
[[nodiscard]] std::size_t nearestMark(const std::vector<RepairMark>& marks, std::int64_t frame);

}  // namespace vantelo
