#include "engine/pass_worker.h"

#include <algorithm>
#include <cerrno>

#include "wave/output_file.h"

namespace vantelo {

PassWorker::PassWorker() : thread_([this] { run(); }) {}

PassWorker::~PassWorker() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  workAvailable_.notify_one();
  thread_.join();
}

void PassWorker::execute(const Request& request, bool& readBroken) {
  if (request.kind == Request::Kind::Write) {
    *request.result = writeSamples(*request.output, request.samples, request.count) ? 1 : 0;
    return;
  }
  const auto bytes = static_cast<std::int64_t>(request.count * sizeof(std::int16_t));
  std::int64_t delivered = -1;
  errno = 0;
  if (!readBroken) delivered = request.count == 0 ? 0 : readFully(request.input, request.samples, static_cast<std::size_t>(bytes));
  if (request.error != nullptr) *request.error = delivered < 0 ? errno : 0;
  if (delivered == bytes) {
    std::fill(request.samples + request.count, request.zeroUntil, std::int16_t{0});
    *request.result = static_cast<std::int64_t>(request.count);
  } else {
    // The blocks behind a failed read are never read: the stream has a gap.
    readBroken = true;
    *request.result = -1;
  }
}

void PassWorker::beginPass() {
  std::lock_guard lock(mutex_);
  readBroken_ = false;
}

PassWorker::Ticket PassWorker::submit(const Request& request) {
  std::unique_lock lock(mutex_);
  if (submitted_ - completed_ >= kDepth) waitLocked(lock, submitted_ - kDepth + 1);
  queue_[submitted_ % kDepth] = request;
  const Ticket ticket = ++submitted_;
  // A running worker finds the request itself; a sleeping one is woken for
  // a batch, not for every block.
  const bool wake = workerSleeping_ && submitted_ - completed_ >= kWakeBatch;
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
  Ticket last = 0;
  {
    std::lock_guard lock(mutex_);
    last = submitted_;
  }
  wait(last);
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
    const Request request = queue_[completed_ % kDepth];
    lock.unlock();
    execute(request, readBroken_);
    lock.lock();
    ++completed_;
    if (awaited_ != 0 && completed_ >= awaited_) {
      awaited_ = 0;
      workDone_.notify_one();
    }
  }
}

}  // namespace vantelo
