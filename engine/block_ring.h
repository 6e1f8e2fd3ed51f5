#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/block_scan.h"
#include "engine/pass_worker.h"
#include "platform/file.h"
#include "platform/file_ops.h"

namespace vantelo {

class OutputFile;

// The block buffers of a pass that reads its blocks in order on its own
// thread: a removal, whose worker writes the finished blocks while the pass
// goes on, or a detection without a worker. Block j lies in buffer j modulo
// the number of buffers. The first read takes a block and the two samples
// behind it, every later one the 65536 samples that follow, into slot 42 of
// its buffer; slots behind the last sample of the data hold 0, so the last
// two samples meet a next neighbour of 0, like the zero history before the
// first one, and bytes after the data are never read.
class BlockRing {
public:
  // memory holds buffers × kBufferSlots samples. With a worker, finished
  // blocks are written on its thread, up to one per buffer behind. The
  // input is read through files.
  BlockRing(PassWorker* worker, std::int16_t* memory, std::ptrdiff_t buffers, FileHandle input,
            std::int64_t sampleCount, FileOps& files);
  // Waits for the writes handed over: they read from the buffers.
  ~BlockRing();
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  // The number of buffers a pass over sampleCount samples uses.
  [[nodiscard]] static std::ptrdiff_t buffersFor(std::int64_t sampleCount, bool threaded);

  [[nodiscard]] std::int16_t* block() { return slots(current()); }

  // Reads the block that starts now into the current buffer. False when the
  // read failed or the file ended before its data did.
  [[nodiscard]] bool readBlock();
  // The system's error number of that failed read (0 for a file that ended).
  [[nodiscard]] int readError() const { return readError_; }

  // The block is tested: hands it to be written when output is given, and
  // carries the history and the read-ahead samples to the next buffer.
  void endBlock(OutputFile* output);

  // Whether a write handed over has failed, looking only at those carried
  // out so far: never waits.
  [[nodiscard]] bool writeFailedSoFar();
  // Waits until every write handed over has been carried out; whether any
  // of them failed.
  [[nodiscard]] bool waitForWrites();
  // The error the first failed write raised on the worker instead of
  // returning (out of memory), as its ticket's wait gave it, or null; the
  // pass rethrows it on its own thread.
  [[nodiscard]] std::exception_ptr takeWriteError() { return std::exchange(writeError_, nullptr); }

private:
  // A block's write: a task on the worker, or carried out in place.
  struct WriteJob {
    OutputFile* output = nullptr;
    const std::int16_t* samples = nullptr;
    bool ok = true;
    TaskThread::Ticket ticket = 0;  // 0: not on the worker, or waited for
  };
  static void runWrite(void* job);
  // Waits for the job's write, or with wait false only looks whether it is
  // done, and notes a failure.
  void collect(WriteJob& job, bool wait);
  [[nodiscard]] bool collectAll(bool wait);

  std::int16_t* slots(std::ptrdiff_t b) { return memory_ + b * kBufferSlots; }
  [[nodiscard]] std::ptrdiff_t current() const { return static_cast<std::ptrdiff_t>(block_ % buffers_); }

  // Every buffer's write may be in flight at once.
  static constexpr std::ptrdiff_t kMaxBuffers = static_cast<std::ptrdiff_t>(TaskThread::kDepth);

  TaskThread* tasks_;  // the worker's, or null
  std::int16_t* memory_;
  std::ptrdiff_t buffers_;
  FileHandle input_;
  FileOps& files_;
  std::int64_t unread_;
  int readError_ = 0;
  bool writeFailed_ = false;
  std::exception_ptr writeError_;
  std::int64_t block_ = 0;  // the block being tested
  WriteJob writes_[kMaxBuffers];
};

}  // namespace vantelo
