#include "platform/task_thread.h"

#include <utility>

namespace vantelo {

TaskThread::TaskThread() : thread_([this] { run(); }) {}

TaskThread::~TaskThread() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  workAvailable_.notify_one();
  thread_.join();
}

TaskThread::Ticket TaskThread::submit(Task task, void* context, bool urgent) {
  std::unique_lock lock(mutex_);
  if (submitted_ - completed_ >= kDepth) waitLocked(lock, submitted_ - kDepth + 1);
  const Ticket ticket = ++submitted_;
  // The slot's earlier task is carried out; an error of it not waited for
  // by now goes.
  slotOf(ticket) = Slot{task, context, ticket, nullptr};
  // A running thread finds the task itself; a sleeping one is woken for a
  // batch, not for every block, unless the task is wanted soon.
  const bool wake = sleeping_ && (urgent || submitted_ - completed_ >= kWakeBatch);
  lock.unlock();
  if (wake) workAvailable_.notify_one();
  return ticket;
}

std::exception_ptr TaskThread::wait(Ticket ticket) {
  std::unique_lock lock(mutex_);
  waitLocked(lock, ticket);
  Slot& slot = slotOf(ticket);
  // A slot taken over by a later task no longer holds this one's error.
  if (slot.ticket != ticket) return nullptr;
  return std::exchange(slot.error, nullptr);
}

void TaskThread::waitLocked(std::unique_lock<std::mutex>& lock, Ticket ticket) {
  if (completed_ >= ticket) return;
  // What the owner waits for must not wait for a batch to fill.
  if (sleeping_) workAvailable_.notify_one();
  while (completed_ < ticket) {
    awaited_ = ticket;
    workDone_.wait(lock);
  }
  awaited_ = 0;
}

bool TaskThread::done(Ticket ticket) const {
  std::lock_guard lock(mutex_);
  return completed_ >= ticket;
}

void TaskThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (completed_ == submitted_ && !quit_) {
      sleeping_ = true;
      workAvailable_.wait(lock);
      sleeping_ = false;
    }
    if (completed_ == submitted_) return;  // quit, with nothing left to do
    Slot& slot = slotOf(completed_ + 1);
    const Task task = slot.task;
    void* const context = slot.context;
    lock.unlock();
    // An error must not leave this thread (it would end the program): it
    // is kept for the owner, and the thread serves the next task.
    std::exception_ptr error;
    try {
      task(context);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    slot.error = std::move(error);
    ++completed_;
    if (awaited_ != 0 && completed_ >= awaited_) {
      awaited_ = 0;
      workDone_.notify_one();
    }
  }
}

}  // namespace vantelo
