#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace vantelo {

// A thread that carries out tasks for the thread that owns it, one at a
// time, in the order they are handed over. It is the one way work is shared
// between threads here: the pass's worker (blocks tested ahead, blocks
// written behind, the wide repair's right channel) and the click list's
// writer each run on one.
//
// The contract:
// - Who submits and waits: one thread at a time, its owner, calls submit,
//   wait and done. A task never does: it would wait for itself. Another
//   thread may take over once the owner has waited for every ticket it
//   holds (a worker serves one pass after another).
// - In what order: tasks start in the order submitted, each after the one
//   before has ended. The owner may wait for its tickets in any order, and
//   must not wait for a ticket it was not given.
// - Errors: an error a task raises ends that task alone (it still counts as
//   carried out) and is kept with its ticket. wait(ticket) returns it, to
//   the owner and once; no other ticket's wait sees it. A ticket's error is
//   kept until its wait or until kDepth later tasks are submitted: wait for
//   a ticket whose error matters before then (every user here waits for a
//   task before it reuses what the task touches, which comes sooner).
// - Depth: at most kDepth tasks are not yet carried out; submit waits for
//   the oldest before it queues another.
// - What a task may touch: its context and what it reaches from there are
//   the task's own from submit until the owner's wait for its ticket
//   returns (or done(ticket) returns true); the owner neither reads nor
//   changes them before then, and keeps them alive. After that, all the
//   task wrote is the owner's to read.
// - Destruction: the tasks still queued are carried out, then the thread
//   ends; their errors are dropped. What they touch must outlive the
//   TaskThread, or be waited for first.
class TaskThread {
public:
  // Tasks not yet carried out, at most.
  static constexpr std::size_t kDepth = 16;
  // A sleeping thread is woken for a batch of this many tasks that may
  // wait, or at once for one that may not, or when the owner waits for one:
  // on a busy machine neither side then waits for the other's time slice at
  // every block.
  static constexpr std::size_t kWakeBatch = 4;

  using Task = void (*)(void* context);
  // Tickets count from 1: 0 is never one, and can stand for "none".
  using Ticket = std::uint64_t;

  // Starts the thread; throws std::system_error when the system cannot.
  TaskThread();
  // Carries out the tasks still queued, then ends the thread.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // Queues task(context), waiting first while kDepth are not yet carried
  // out. Unless urgent, the thread may not start on it before kWakeBatch
  // are queued or the owner waits.
  Ticket submit(Task task, void* context, bool urgent);
  // Waits until the task has been carried out; the error it raised, or null.
  [[nodiscard]] std::exception_ptr wait(Ticket ticket);
  // Whether it has been carried out, without waiting.
  [[nodiscard]] bool done(Ticket ticket) const;

private:
  struct Slot {
    Task task = nullptr;
    void* context = nullptr;
    Ticket ticket = 0;
    std::exception_ptr error;  // kept until the ticket's wait
  };
  void run();
  void waitLocked(std::unique_lock<std::mutex>& lock, Ticket ticket);
  [[nodiscard]] Slot& slotOf(Ticket ticket) { return slots_[(ticket - 1) % kDepth]; }

  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable workDone_;
  Slot slots_[kDepth];
  Ticket submitted_ = 0;  // tasks handed over
  Ticket completed_ = 0;  // tasks carried out
  Ticket awaited_ = 0;    // the ticket the owner sleeps for, 0 when it does not
  bool sleeping_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace vantelo
