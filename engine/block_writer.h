#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "wave/output_file.h"

namespace vantelo {

// Writes the removal pass's full blocks on a thread of its own, so that
// the next block is read and tested while the last one goes to disk. One
// block at a time: submit hands a block over, wait waits until it is
// written and tells whether every write so far succeeded. The caller keeps
// the submitted samples untouched until wait has returned.
class BlockWriter {
public:
  explicit BlockWriter(OutputFile& output);
  ~BlockWriter();  // waits for the block in hand, then ends the thread
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void submit(const std::int16_t* samples, std::size_t count);
  [[nodiscard]] bool wait();

private:
  void run();

  OutputFile& output_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::int16_t* samples_ = nullptr;
  std::size_t count_ = 0;
  bool pending_ = false;
  bool failed_ = false;
  bool quitting_ = false;
  std::thread thread_;  // last: starts after the fields above exist
};

}  // namespace vantelo
