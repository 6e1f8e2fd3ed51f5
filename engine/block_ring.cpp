#include "engine/block_ring.h"

#include <algorithm>
#include <cerrno>

#include "wave/output_file.h"

namespace vantelo {

BlockRing::BlockRing(PassWorker* worker, std::int16_t* memory, std::ptrdiff_t buffers, FileHandle input,
                     std::int64_t sampleCount, FileOps& files)
    : tasks_(worker != nullptr ? &worker->tasks() : nullptr),
      memory_(memory),
      buffers_(buffers),
      input_(input),
      files_(files),
      unread_(sampleCount) {
  std::fill(memory_, memory_ + kHistorySlots, std::int16_t{0});
}

// A write still on the worker reads from a buffer; its failure is no longer
// anyone's concern.
BlockRing::~BlockRing() {
  for (WriteJob& job : writes_) {
    if (job.ticket != 0) (void)tasks_->wait(job.ticket);
  }
}

std::ptrdiff_t BlockRing::buffersFor(std::int64_t sampleCount, bool threaded) {
  if (!threaded) return 1;
  return static_cast<std::ptrdiff_t>(std::min<std::int64_t>(kMaxBuffers, sampleCount / kBlockSamples + 1));
}

bool BlockRing::readBlock() {
  std::int16_t* x = block();
  // The first block is read from its first sample; every later one from its
  // third, its first two having come with the block before.
  const std::ptrdiff_t first = block_ == 0 ? kHistorySlots : kCarrySlots;
  const std::int64_t want = std::min<std::int64_t>(kBufferSlots - first, unread_);
  if (want > 0) {
    const auto bytes = want * static_cast<std::int64_t>(sizeof(std::int16_t));
    errno = 0;
    const std::int64_t delivered = files_.read(input_, -1, x + first, static_cast<std::size_t>(bytes));
    if (delivered != bytes) {
      readError_ = delivered < 0 ? errno : 0;
      return false;
    }
    unread_ -= want;
  }
  std::fill(x + first + want, x + kBufferSlots, std::int16_t{0});
  return true;
}

void BlockRing::runWrite(void* job) {
  auto* write = static_cast<WriteJob*>(job);
  write->ok = writeSamples(*write->output, write->samples, kBlockSamples);
}

void BlockRing::collect(WriteJob& job, bool wait) {
  if (job.ticket == 0) return;
  if (!wait && !tasks_->done(job.ticket)) return;
  const std::exception_ptr raised = tasks_->wait(job.ticket);
  job.ticket = 0;
  // A write that raised an error has not been made.
  if (job.ok && !raised) return;
  writeFailed_ = true;
  if (!writeError_) writeError_ = raised;
}

void BlockRing::endBlock(OutputFile* output) {
  const std::ptrdiff_t done = current();
  if (output != nullptr) {
    WriteJob& job = writes_[done];
    job.output = output;
    job.samples = slots(done) + kHistorySlots;
    if (tasks_ != nullptr) {
      job.ticket = tasks_->submit(&runWrite, &job, false);
    } else {
      runWrite(&job);
      if (!job.ok) writeFailed_ = true;
    }
  }
  ++block_;
  const std::ptrdiff_t next = current();
  // The writer may still hold the next buffer.
  collect(writes_[next], true);
  std::copy(slots(done) + kBlockSamples, slots(done) + kBufferSlots, slots(next));
}

bool BlockRing::collectAll(bool wait) {
  for (std::ptrdiff_t b = 0; b < buffers_; ++b) collect(writes_[b], wait);
  return writeFailed_;
}

bool BlockRing::writeFailedSoFar() { return collectAll(false); }

bool BlockRing::waitForWrites() { return collectAll(true); }

}  // namespace vantelo
