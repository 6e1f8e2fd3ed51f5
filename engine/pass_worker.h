#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/task_thread.h"

namespace vantelo {

// The thread that does part of a pass's work beside it, and the block
// buffers the two share: in a detection it reads and tests blocks as their
// buffers come free, as the pass does (SplitDetection); in a removal it
// writes the finished blocks while the pass reads and tests the next ones
// (BlockRing); in the wide mode it repairs the right channel while the pass
// repairs the left (WideRepairer). The pass is the owner of its tasks
// (platform/task_thread.h) and waits for every one of them before it ends.
//
// One worker serves any number of passes, one at a time: a batch of files
// starts no thread per file, and the block buffers are kept between passes.
class PassWorker {
public:
  // A removal of this many blocks or more writes behind on the worker; for
  // a shorter one, waking the worker to write costs more than writing
  // behind saves (1000 files of 1 MB: 0.61 s writing in turn, 0.78 s
  // behind). A detection of two blocks or more always shares its blocks.
  static constexpr std::int64_t kWriteBehindBlocks = 16;

  // Starts the thread; throws std::system_error when the system cannot.
  // Tests give a smaller writeBehindBlocks to have short removals write
  // behind.
  explicit PassWorker(std::int64_t writeBehindBlocks = kWriteBehindBlocks) : writeBehindBlocks_(writeBehindBlocks) {}

  [[nodiscard]] TaskThread& tasks() { return tasks_; }
  [[nodiscard]] std::int64_t writeBehindBlocks() const { return writeBehindBlocks_; }

  // Room for slots samples, kept from pass to pass; its contents are left
  // as the last pass left them.
  [[nodiscard]] std::int16_t* buffers(std::size_t slots);

private:
  std::int64_t writeBehindBlocks_;
  std::unique_ptr<std::int16_t[]> buffers_;
  std::size_t bufferSlots_ = 0;
  // Last: ends first, carrying out what it was handed while the buffers
  // are still there.
  TaskThread tasks_;
};

}  // namespace vantelo
