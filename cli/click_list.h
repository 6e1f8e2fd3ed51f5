#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/text_output.h"
#include "engine/pass.h"
#include "platform/task_thread.h"

namespace vantelo::cli {

// Writes where the clicks are:
// - a tab-separated list with a header line: sample index (both channels
//   counted), frame, channel (L or R), time in seconds, the value before the
//   repair and, for a removal, the value after it;
// - a label track as audio editors import it: start, end (the same instant)
//   and a text such as "L 15622" (channel and frame) per click.
// The wide mode repairs stretches, one line each:
// - in the list, its first and last frame, the channel, the time of its
//   start and of its end (behind the last frame, so that the two make its
//   span), and the largest change the repair made to a sample (the click's
//   height), as the header line names them;
// - in the label track, a span from the first frame's time to the time
//   behind the last, with a text such as "L 15622-15680".
// Times are frame / sample rate with six decimals, in the C locale; a file
// that states a rate of 0 leaves the list's time empty and gives labels 0.
//
// The pass's thread only stores each click; once a batch of them is full, a
// thread of the writer's own (a TaskThread, whose owner is the pass's
// thread) turns it into lines while the pass fills the next ones, so a file
// of millions of clicks costs the pass little and memory stays at kBatches
// batches. Up to that many wait for the thread, so that a thread kept from
// running for a while (a busy machine) does not hold up the pass at once.
// A file with fewer clicks than a batch starts no thread; without a thread
// to be had, batches are written on the pass's. The thread is the writer's
// own, not the pass's worker, which a detection keeps busy to its end. It is
// kept for the removal: writing the lists on the pass's thread instead made
// a removal of a file with a click every 100 samples 3 to 9 % slower in wall
// time, and its detection 2 to 7 % faster (vantelo-pairtime, 21 rounds,
// 200 MB; bench/clicks.sh measured about 9 % and 10 % before).
// An error raised while a batch is written comes back to the pass's thread
// when that batch's buffer is next wanted, or at finish.
class ClickListWriter final : public ClickObserver {
public:
  // Either output may be null. The list's header line is written at once;
  // its columns are those of the repair mode's lines.
  ClickListWriter(TextOutput* list, TextOutput* labels, bool withRepairedValue,
                  RepairMode repair = RepairMode::Spike);
  ~ClickListWriter() override;  // finishes
  ClickListWriter(const ClickListWriter&) = delete;
  ClickListWriter& operator=(const ClickListWriter&) = delete;

  void passStarted(std::uint32_t sampleRate) override;
  void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) override;
  void regionFound(const WideRegion& region) override;

  // Writes every click found so far into the outputs' buffers; for when the
  // pass has ended.
  void finish();

  // Clicks per batch, and batches in hand at most (1 MiB in all).
  static constexpr std::size_t kBatch = 8192;
  static constexpr std::size_t kBatches = 16;

private:
  struct Click {
    std::int32_t index;
    std::int16_t before;
    std::int16_t after;
  };
  // A wide repair, as much of it as its lines need.
  struct Region {
    std::int64_t start;
    std::int64_t end;
    std::int32_t height;
    int channel;
  };
  struct Batch {
    ClickListWriter* writer = nullptr;
    std::vector<Click> clicks;
    std::vector<Region> regions;
    std::uint32_t sampleRate = 0;
    TaskThread::Ticket ticket = 0;  // its write on the thread, 0 when none is pending
  };
  // Every batch's write may be queued at once.
  static_assert(kBatches <= TaskThread::kDepth);

  Batch& filling() { return ring_[filled_ % kBatches]; }
  void handOver();
  static void writeTask(void* batch);
  // Waits for the batch's write on the thread; rethrows its error.
  void collect(Batch& batch);
  void write(const Batch& batch);
  void writeRegions(const Batch& batch);
  // Divides by one value many times, by a multiplication: the quotient of
  // numbers below 2^52, exact.
  struct Divisor {
    __extension__ using Wide = unsigned __int128;
    explicit Divisor(std::uint64_t d) : value(d), reciprocal(d == 0 ? 0 : ~std::uint64_t{0} / d + 1) {}
    [[nodiscard]] std::uint64_t divide(std::uint64_t n) const {
      // The estimate is the quotient or one more; the product tells which.
      const auto q = static_cast<std::uint64_t>((static_cast<Wide>(n) * reciprocal) >> 64);
      return q * value > n ? q - 1 : q;
    }
    std::uint64_t value;
    std::uint64_t reciprocal;
  };

  // The time of a frame, written at p; the end of what was written.
  static char* putTime(char* p, std::int64_t frame, const Divisor& twiceRate);

  TextOutput* list_;
  TextOutput* labels_;
  bool withRepairedValue_;
  // Batch filled_ mod kBatches is the pass's; those with a ticket are the
  // thread's until it is waited for.
  std::vector<Batch> ring_;
  std::size_t filled_ = 0;

  bool threadTried_ = false;
  // Last: ends first, writing what it was handed while the batches and the
  // outputs are still there.
  std::optional<TaskThread> thread_;
};

}  // namespace vantelo::cli
