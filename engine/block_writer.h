#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "wave/output_file.h"

namespace vantelo {

// Writes the removal pass's full blocks on a thread of its own, so that
// the next block is read and tested while the last one goes to disk. One
// block at a time: submit hands a block over, wait waits until it is
// written and tells whether every write so far succeeded. The caller keeps
// the submitted samples untouched until wait has returned.
//
// A block takes tens of microseconds each way, about as long as waking a
// sleeping thread on another core, so both sides spin briefly on the
// hand-over before they sleep.
class BlockWriter {
public:
  explicit BlockWriter(OutputFile& output);
  ~BlockWriter();  // waits for the block in hand, then ends the thread
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void submit(const std::int16_t* samples, std::size_t count);
  [[nodiscard]] bool wait();

private:
  enum State : int { kIdle, kPending, kQuit };
  void run();
  void awaitChange(int from);

  OutputFile& output_;
  const std::int16_t* samples_ = nullptr;
  std::size_t count_ = 0;
  bool failed_ = false;  // written by the thread, read after an acquire of kIdle
  std::atomic<int> state_{kIdle};
  std::thread thread_;  // last: starts after the fields above exist
};

}  // namespace vantelo
