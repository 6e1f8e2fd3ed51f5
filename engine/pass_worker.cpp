#include "engine/pass_worker.h"

#include <utility>

namespace vantelo {

PassWorker::PassWorker(std::int64_t writeBehindBlocks)
    : writeBehindBlocks_(writeBehindBlocks), thread_([this] { run(); }) {}

PassWorker::~PassWorker() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  workAvailable_.notify_one();
  thread_.join();
}

PassWorker::Ticket PassWorker::submit(Task task, void* context, bool urgent) {
  std::unique_lock lock(mutex_);
  if (submitted_ - completed_ >= kDepth) waitLocked(lock, submitted_ - kDepth + 1);
  queue_[submitted_ % kDepth] = Entry{task, context};
  const Ticket ticket = ++submitted_;
  // A running worker finds the task itself; a sleeping one is woken for a
  // batch, not for every block, unless the task is wanted soon.
  const bool wake = workerSleeping_ && (urgent || submitted_ - completed_ >= kWakeBatch);
  lock.unlock();
  if (wake) workAvailable_.notify_one();
  return ticket;
}

void PassWorker::wait(Ticket ticket) {
  std::unique_lock lock(mutex_);
  waitLocked(lock, ticket);
}

void PassWorker::waitLocked(std::unique_lock<std::mutex>& lock, Ticket ticket) {
  if (completed_ >= ticket) return;
  // What the pass waits for must not wait for a batch to fill.
  if (workerSleeping_) workAvailable_.notify_one();
  while (completed_ < ticket) {
    awaited_ = ticket;
    workDone_.wait(lock);
  }
  awaited_ = 0;
}

bool PassWorker::done(Ticket ticket) const {
  std::lock_guard lock(mutex_);
  return completed_ >= ticket;
}

void PassWorker::waitAll() {
  std::unique_lock lock(mutex_);
  waitLocked(lock, submitted_);
}

std::exception_ptr PassWorker::takeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, nullptr);
}

std::int16_t* PassWorker::buffers(std::size_t slots) {
  if (slots > bufferSlots_) {
    buffers_.reset(new std::int16_t[slots]);
    bufferSlots_ = slots;
  }
  return buffers_.get();
}

void PassWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (completed_ == submitted_ && !quit_) {
      workerSleeping_ = true;
      workAvailable_.wait(lock);
      workerSleeping_ = false;
    }
    if (completed_ == submitted_) return;  // quit, with nothing left to do
    const Entry entry = queue_[completed_ % kDepth];
    lock.unlock();
    // An error must not leave this thread (it would end the program): it
    // goes back to the pass, and the worker serves the next task.
    std::exception_ptr error;
    try {
      entry.task(entry.context);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !failure_) failure_ = std::move(error);
    ++completed_;
    if (awaited_ != 0 && completed_ >= awaited_) {
      awaited_ = 0;
      workDone_.notify_one();
    }
  }
}

}  // namespace vantelo
