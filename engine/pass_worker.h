#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace vantelo {

// A thread that does part of a pass's work beside it: in a detection it
// reads and tests blocks ahead as their buffers come free, while the pass
// takes the others; in a removal it writes the finished blocks while the
// pass reads and tests the next ones. The pass hands it
// tasks through a queue of up to kDepth and waits only when it needs one
// done, so on a busy machine neither side waits for the other's time slice
// at every block.
//
// One worker serves any number of passes, one at a time: a batch of files
// starts no thread per file, and the block buffers are kept between passes.
class PassWorker {
public:
  // Tasks in flight at most.
  static constexpr std::size_t kDepth = 16;
  // A sleeping worker is woken for a batch of this many tasks that may wait,
  // or at once for one that may not, or when the pass waits for one.
  static constexpr std::size_t kWakeBatch = 4;

  // A removal of this many blocks or more writes behind on the worker; for
  // a shorter one, waking the worker to write costs more than writing
  // behind saves (1000 files of 1 MB: 0.61 s writing in turn, 0.78 s
  // behind). A detection of two blocks or more always shares its blocks.
  static constexpr std::int64_t kWriteBehindBlocks = 16;

  // Starts the thread; throws std::system_error when the system cannot.
  // Tests give a smaller writeBehindBlocks to have short removals write
  // behind.
  explicit PassWorker(std::int64_t writeBehindBlocks = kWriteBehindBlocks);
  // Carries out what it was handed, then ends the thread.
  ~PassWorker();
  PassWorker(const PassWorker&) = delete;
  PassWorker& operator=(const PassWorker&) = delete;

  // A piece of work: task(context), run on the worker's thread. Whatever it
  // touches belongs to it until the pass has waited for it. An error it
  // raises ends that task alone: the worker keeps it for the pass (below)
  // and goes on with the next task, so a failed task still counts as
  // carried out.
  using Task = void (*)(void* context);
  using Ticket = std::uint64_t;

  // Queues a task, waiting first while kDepth are outstanding. Unless
  // urgent, the worker may not start on it before kWakeBatch are queued or
  // the pass waits.
  Ticket submit(Task task, void* context, bool urgent);
  // Waits until the task has been carried out.
  void wait(Ticket ticket);
  // Whether it has been carried out, without waiting.
  [[nodiscard]] bool done(Ticket ticket) const;
  // Waits until every task handed over has been carried out.
  void waitAll();
  // The error of the first task that raised one since the last call, or
  // null; the pass rethrows it on its own thread, where it is told as any
  // error of the pass's own is.
  [[nodiscard]] std::exception_ptr takeFailure();

  [[nodiscard]] std::int64_t writeBehindBlocks() const { return writeBehindBlocks_; }

  // Room for slots samples, kept from pass to pass; its contents are left
  // as the last pass left them.
  [[nodiscard]] std::int16_t* buffers(std::size_t slots);

private:
  struct Entry {
    Task task = nullptr;
    void* context = nullptr;
  };
  void run();
  void waitLocked(std::unique_lock<std::mutex>& lock, Ticket ticket);

  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable workDone_;
  Entry queue_[kDepth];
  Ticket submitted_ = 0;  // tasks handed over
  Ticket completed_ = 0;  // tasks carried out
  Ticket awaited_ = 0;    // the ticket the pass sleeps for, 0 when it does not
  bool workerSleeping_ = false;
  bool quit_ = false;
  std::exception_ptr failure_;  // a task's error, kept until taken

  std::int64_t writeBehindBlocks_;
  std::unique_ptr<std::int16_t[]> buffers_;
  std::size_t bufferSlots_ = 0;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace vantelo
