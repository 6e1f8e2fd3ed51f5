#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/file.h"

namespace vantelo {

class OutputFile;

// A thread that does a pass's file work beside it: in a detection it reads
// the next blocks while the pass tests the current one; in a removal it
// writes the finished blocks while the pass reads and tests the next ones.
// The pass hands it requests through a queue of up to kDepth blocks and
// waits only when it needs a result or a buffer back, so on a busy machine
// neither side waits for the other's time slice at every block.
//
// One worker serves any number of passes, one at a time: a batch of files
// starts no thread per file, and the block buffers are kept between passes.
class PassWorker {
public:
  // Requests (blocks) in flight at most.
  static constexpr std::size_t kDepth = 16;
  // A sleeping worker is woken when this many requests wait for it, or when
  // the pass waits for one: it then carries out a batch at one wake-up.
  static constexpr std::size_t kWakeBatch = 4;

  // Starts the thread; throws std::system_error when the system cannot.
  PassWorker();
  // Carries out what it was handed, then ends the thread.
  ~PassWorker();
  PassWorker(const PassWorker&) = delete;
  PassWorker& operator=(const PassWorker&) = delete;

  struct Request {
    enum class Kind { Read, Write };
    Kind kind = Kind::Read;
    // Read: count samples from input's current position into samples; when
    // all arrive, the slots after them up to zeroUntil are set to 0. After a
    // read that fails or falls short, later reads of the pass read nothing.
    FileHandle input = -1;
    std::int16_t* zeroUntil = nullptr;
    // Write: count samples from samples to output, which writes nothing
    // more once a write has failed.
    OutputFile* output = nullptr;
    std::int16_t* samples = nullptr;
    std::size_t count = 0;
    // Where the outcome goes: the samples read (or -1), or 1 for a write
    // that succeeded and 0 for one that failed. Valid once the request is done.
    std::int64_t* result = nullptr;
    // Read: where a failed read leaves the system's error number (0 for a
    // file that ended too soon); may be null.
    int* error = nullptr;
  };
  using Ticket = std::uint64_t;

  // Carries out a request on the caller's thread, as the worker would.
  static void execute(const Request& request, bool& readBroken);

  // Prepares for a new pass: no request may be outstanding.
  void beginPass();
  // Queues a request, waiting first while kDepth are outstanding. The
  // worker may not start on it before kWakeBatch are queued or the pass waits.
  Ticket submit(const Request& request);
  // Waits until the request has been carried out.
  void wait(Ticket ticket);
  // Whether it has been carried out, without waiting.
  [[nodiscard]] bool done(Ticket ticket) const;
  // Waits until every request handed over has been carried out.
  void waitAll();

  // Room for slots samples, kept from pass to pass; its contents are left
  // as the last pass left them.
  [[nodiscard]] std::int16_t* buffers(std::size_t slots);

private:
  void run();
  void waitLocked(std::unique_lock<std::mutex>& lock, Ticket ticket);

  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable workDone_;
  Request queue_[kDepth];
  Ticket submitted_ = 0;  // requests handed over
  Ticket completed_ = 0;  // requests carried out
  Ticket awaited_ = 0;    // the ticket the pass sleeps for, 0 when it does not
  bool workerSleeping_ = false;
  bool quit_ = false;
  bool readBroken_ = false;  // the worker's own: a read of this pass failed

  std::unique_ptr<std::int16_t[]> buffers_;
  std::size_t bufferSlots_ = 0;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace vantelo
