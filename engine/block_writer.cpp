#include "engine/block_writer.h"

#include <chrono>

#ifdef __linux__
#include <sched.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantelo {
namespace {
// How long a side spins before it goes to sleep: about a wake-up's cost.
// Without a second core, spinning would only keep the other side waiting.
constexpr auto kSpinTime = std::chrono::microseconds(40);
bool haveSecondCore() {
#ifdef __linux__
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return CPU_COUNT(&cpus) > 1;
#endif
  return std::thread::hardware_concurrency() > 1;
}
const bool spinning = haveSecondCore();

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
  if (spinning && state_.load(std::memory_order_acquire) == from) {
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    do {
      for (int i = 0; i < 64 && state_.load(std::memory_order_acquire) == from; ++i) relax();
    } while (state_.load(std::memory_order_acquire) == from && std::chrono::steady_clock::now() < until);
  }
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
