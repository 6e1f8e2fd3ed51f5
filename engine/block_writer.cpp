#include "engine/block_writer.h"

namespace vantelo {

BlockWriter::BlockWriter(OutputFile& output) : output_(output), thread_([this] { run(); }) {}

BlockWriter::~BlockWriter() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    quitting_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BlockWriter::submit(const std::int16_t* samples, std::size_t count) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    samples_ = samples;
    count_ = count;
    pending_ = true;
  }
  changed_.notify_all();
}

bool BlockWriter::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  return !failed_;
}

void BlockWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || quitting_; });
    if (!pending_) return;
    // After a failed write nothing more goes to the file: it ends there.
    if (!failed_) {
      lock.unlock();
      const bool ok = writeSamples(output_, samples_, count_);
      lock.lock();
      failed_ = !ok;
    }
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace vantelo
