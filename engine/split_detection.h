#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/block_scan.h"
#include "engine/pass_worker.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace vantelo {

// A detection on two threads. The pass's thread and the worker's take the
// blocks in turn as each comes free (the worker's part is one task on its
// TaskThread that claims blocks through atomics until none is left), and
// each reads and tests a block whole in its own cache (handing samples from
// the thread that reads them to one that tests them costs more than the
// test). The pass reports the blocks in order; it waits only for a block
// the worker has in hand while it can test none ahead itself, and the
// worker only while every buffer is taken.
//
// A block is tested against the samples the file holds before it as its
// history. Its true history is the tail of the block before as repaired,
// known only once that block is done. Where the two differ (a click
// repaired among the last 40 samples of the block before), the block's
// repairs are taken back and it is tested again with the true history: so
// every decision is the one a pass testing the samples in turn makes.
class SplitDetection {
public:
  // Blocks in buffers at once: the one being reported and those ahead.
  static constexpr std::ptrdiff_t kBuffers = 16;

  // memory holds kBuffers × kBufferSlots samples; the data of sampleCount
  // samples starts at dataOffset in input, which is read through files.
  SplitDetection(PassWorker& worker, std::int16_t* memory, FileHandle input, std::int64_t dataOffset,
                 std::int64_t sampleCount, ClickThresholds thresholds, FileOps& files);
  // Tells the worker's task to stop and waits for it: it reads into this
  // object.
  ~SplitDetection();
  SplitDetection(const SplitDetection&) = delete;
  SplitDetection& operator=(const SplitDetection&) = delete;

  struct Block {
    bool read = false;  // false: its read failed, or the file ended before its data
    int error = 0;      // then the system's error number (0 for a file that ended)
    const std::vector<BlockClick>* clicks = nullptr;
    std::ptrdiff_t end = 0;  // the slot behind its last sample
  };
  // The next block, tested with its true history. What it points to stays
  // until the next call. An error raised while the block was read or tested
  // is rethrown here, on the pass's thread, when the block is due: one
  // raised on the worker ends its task, and comes back by the task's wait.
  [[nodiscard]] Block next();

private:
  struct Buffer {
    std::int16_t* x = nullptr;
    std::vector<BlockClick> clicks;
    bool read = false;
    int error = 0;
    bool raised = false;  // reading or testing it raised an error
    std::atomic<std::int64_t> done{-1};  // the last block tested here
  };
  static void runWorker(void* self);
  void workerLoop();
  // The next block nobody has taken, or -1 when there is none free.
  [[nodiscard]] std::int64_t claim();
  // Reads and tests the block and hands it over as done; an error it
  // raises marks the block as raised, hands it over and goes on up.
  void readAndTest(std::int64_t block);
  void readAndTestOrThrow(Buffer& buffer, std::int64_t block);
  void handOver(Buffer& buffer, std::int64_t block);
  // The pass's own share: a block ahead, whose error waits until it is due.
  void readAndTestAhead(std::int64_t block);
  [[noreturn]] void rethrowErrorOf(std::int64_t block);
  [[nodiscard]] std::ptrdiff_t endOf(std::int64_t block) const;
  [[nodiscard]] Buffer& bufferOf(std::int64_t block) { return buffers_[block % kBuffers]; }

  TaskThread& tasks_;  // the worker's
  FileHandle input_;
  FileOps& files_;
  std::int64_t dataOffset_;
  std::int64_t sampleCount_;
  std::int64_t blocks_;
  ClickThresholds thresholds_;
  Buffer buffers_[kBuffers];
  std::atomic<std::int64_t> claimed_{0};   // blocks taken by either thread
  std::atomic<std::int64_t> released_{0};  // blocks reported, their buffers free again
  std::atomic<bool> quit_{false};
  bool holding_ = false;  // next() has handed out a block not yet released
  TaskThread::Ticket workerTicket_ = 0;
  // The error a block the pass tested itself raised, kept till it is due:
  // one at most, as nothing is claimed after a block that raised.
  std::exception_ptr ownError_;
  std::int64_t ownErrorBlock_ = -1;
  std::int16_t history_[kHistorySlots] = {};  // the true history of the next block
};

}  // namespace vantelo
