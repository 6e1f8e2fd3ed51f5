#include "engine/block_writer.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantelo {
namespace {
// About 50 µs of spinning before a side goes to sleep.
constexpr int kSpins = 20000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}
}  // namespace

BlockWriter::BlockWriter(OutputFile& output) : output_(output), thread_([this] { run(); }) {}

BlockWriter::~BlockWriter() {
  awaitChange(kPending);
  state_.store(kQuit, std::memory_order_release);
  state_.notify_one();
  thread_.join();
}

void BlockWriter::awaitChange(int from) {
  for (int i = 0; i < kSpins && state_.load(std::memory_order_acquire) == from; ++i) relax();
  while (state_.load(std::memory_order_acquire) == from) state_.wait(from, std::memory_order_acquire);
}

void BlockWriter::submit(const std::int16_t* samples, std::size_t count) {
  awaitChange(kPending);
  samples_ = samples;
  count_ = count;
  state_.store(kPending, std::memory_order_release);
  state_.notify_one();
}

bool BlockWriter::wait() {
  awaitChange(kPending);
  return !failed_;
}

void BlockWriter::run() {
  for (;;) {
    awaitChange(kIdle);
    if (state_.load(std::memory_order_acquire) == kQuit) return;
    // After a failed write nothing more goes to the file: it ends there.
    if (!failed_) failed_ = !writeSamples(output_, samples_, count_);
    state_.store(kIdle, std::memory_order_release);
    state_.notify_one();
  }
}

}  // namespace vantelo
