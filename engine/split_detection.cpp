#include "engine/split_detection.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace vantelo {

SplitDetection::SplitDetection(PassWorker& worker, std::int16_t* memory, FileHandle input, std::int64_t dataOffset,
                               std::int64_t sampleCount, ClickThresholds thresholds, FileOps& files)
    : tasks_(worker.tasks()),
      input_(input),
      files_(files),
      dataOffset_(dataOffset),
      sampleCount_(sampleCount),
      blocks_((sampleCount + kBlockSamples - 1) / kBlockSamples),
      thresholds_(thresholds) {
  for (std::ptrdiff_t b = 0; b < kBuffers; ++b) buffers_[b].x = memory + b * kBufferSlots;
  workerTicket_ = tasks_.submit(&runWorker, this, true);
}

SplitDetection::~SplitDetection() {
  quit_.store(true);
  // Wakes a worker that waits for a buffer; its loop then sees quit_.
  released_.fetch_add(kBuffers + 1);
  released_.notify_all();
  // An error of a block that was never due is nobody's concern.
  (void)tasks_.wait(workerTicket_);
}

std::ptrdiff_t SplitDetection::endOf(std::int64_t block) const {
  return kHistorySlots +
         static_cast<std::ptrdiff_t>(std::min<std::int64_t>(kBlockSamples, sampleCount_ - block * kBlockSamples));
}

void SplitDetection::runWorker(void* self) { static_cast<SplitDetection*>(self)->workerLoop(); }

void SplitDetection::workerLoop() {
  for (;;) {
    const std::int64_t released = released_.load(std::memory_order_acquire);
    if (quit_.load()) return;
    const std::int64_t block = claim();
    if (block >= 0) {
      readAndTest(block);
    } else if (claimed_.load() >= blocks_) {
      return;  // every block is taken
    } else {
      released_.wait(released);  // every buffer is taken: until one is free
    }
  }
}

std::int64_t SplitDetection::claim() {
  std::int64_t block = claimed_.load();
  for (;;) {
    // A block's buffer is free once the block a ring before it is reported.
    if (block >= blocks_ || block >= released_.load(std::memory_order_acquire) + kBuffers) return -1;
    if (claimed_.compare_exchange_weak(block, block + 1)) return block;
  }
}

// Reads the block with the 40 samples before it (zeros before the first)
// and the two behind it, and tests it. An error (out of memory while
// keeping its clicks) must be told when the block is due, not before the
// blocks ahead of it: the block is handed over as raised, and the error
// goes up to whoever tested it, the worker's task or readAndTestAhead.
void SplitDetection::readAndTest(std::int64_t block) {
  Buffer& buffer = bufferOf(block);
  buffer.raised = false;
  try {
    readAndTestOrThrow(buffer, block);
  } catch (...) {
    buffer.read = false;
    buffer.raised = true;
    handOver(buffer, block);
    throw;
  }
  handOver(buffer, block);
}

void SplitDetection::handOver(Buffer& buffer, std::int64_t block) {
  // Nothing behind a block that cannot be read or tested is wanted.
  if (!buffer.read) claimed_.store(blocks_);
  buffer.done.store(block, std::memory_order_release);
  buffer.done.notify_one();
}

void SplitDetection::readAndTestAhead(std::int64_t block) {
  try {
    readAndTest(block);
  } catch (...) {
    ownError_ = std::current_exception();
    ownErrorBlock_ = block;
  }
}

// The error that the due block raised: the pass's own, or the one that
// ended the worker's task.
void SplitDetection::rethrowErrorOf(std::int64_t block) {
  if (block == ownErrorBlock_) std::rethrow_exception(ownError_);
  // The task ended at that block; the error is its ticket's, taken once.
  const std::exception_ptr raised = tasks_.wait(workerTicket_);
  std::rethrow_exception(raised ? raised : std::make_exception_ptr(std::logic_error("block error taken twice")));
}

void SplitDetection::readAndTestOrThrow(Buffer& buffer, std::int64_t block) {
  std::int16_t* x = buffer.x;
  const std::int64_t start = block * kBlockSamples;
  const std::ptrdiff_t first = block == 0 ? kHistorySlots : 0;
  const std::int64_t from = start - (kHistorySlots - first);
  const std::int64_t count = std::min<std::int64_t>(kBufferSlots - first, sampleCount_ - from);
  if (first > 0) std::fill(x, x + first, std::int16_t{0});
  const auto bytes = count * static_cast<std::int64_t>(sizeof(std::int16_t));
  errno = 0;
  const std::int64_t delivered =
      files_.read(input_, dataOffset_ + from * static_cast<std::int64_t>(sizeof(std::int16_t)), x + first,
                  static_cast<std::size_t>(bytes));
  buffer.clicks.clear();
  buffer.read = delivered == bytes;
  buffer.error = delivered < 0 ? errno : 0;
  if (buffer.read) {
    std::fill(x + first + count, x + kBufferSlots, std::int16_t{0});
    testBlock(x, endOf(block), thresholds_, buffer.clicks);
  }
}

SplitDetection::Block SplitDetection::next() {
  if (holding_) {
    released_.fetch_add(1, std::memory_order_release);
    released_.notify_one();
    holding_ = false;
  }
  const std::int64_t due = released_.load(std::memory_order_relaxed);
  Buffer& buffer = bufferOf(due);
  for (;;) {
    const std::int64_t done = buffer.done.load(std::memory_order_acquire);
    if (done == due) break;
    // Test a block ahead meanwhile, the due one first if nobody has it;
    // with none to take, the worker has the due one: wait for it.
    const std::int64_t block = claim();
    if (block >= 0) {
      readAndTestAhead(block);
    } else {
      buffer.done.wait(done, std::memory_order_acquire);
    }
  }
  holding_ = true;
  if (buffer.raised) rethrowErrorOf(due);

  Block result;
  result.read = buffer.read;
  result.error = buffer.error;
  result.clicks = &buffer.clicks;
  result.end = endOf(due);
  if (!buffer.read) return result;
  if (due > 0 && !std::equal(history_, history_ + kHistorySlots, buffer.x)) {
    // Tested against a history that the block before has repaired since.
    undoRepairs(buffer.x, buffer.clicks);
    std::copy(history_, history_ + kHistorySlots, buffer.x);
    buffer.clicks.clear();
    testBlock(buffer.x, result.end, thresholds_, buffer.clicks);
  }
  std::copy(buffer.x + kBlockSamples, buffer.x + kBlockEnd, history_);
  return result;
}

}  // namespace vantelo
