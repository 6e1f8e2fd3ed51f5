#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vantelo::cli {

// Text for a descriptor, gathered in a buffer of its own so that a list of
// millions of lines costs one write per 64 KiB and no more memory than the
// buffer. Remembers the first failed write; nothing is written after it.
// One thread writes; any may ask for the error.
class TextOutput {
public:
  // Writes to fd; closes it at the end when owned.
  TextOutput(FileHandle fd, bool owned);
  ~TextOutput();  // flushes
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  void append(std::string_view text) { append(text.data(), text.size()); }
  void append(const char* text, std::size_t size) {
    if (used_ + size > buffer_.size()) {
      flush();
      if (size > buffer_.size()) return writeOut(text, size);
    }
    std::copy(text, text + size, buffer_.data() + used_);
    used_ += size;
  }
  // Room for up to size (at most 4096) more bytes, to be filled in place and
  // then kept with commit: no copy for lines made straight into the buffer.
  [[nodiscard]] char* room(std::size_t size) {
    if (used_ + size > buffer_.size()) flush();
    return buffer_.data() + used_;
  }
  // Keeps what was written into room up to end.
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  // Writes out what the buffer holds. False when this or an earlier write failed.
  bool flush();

  // The error number of the first failed write; 0 while none has failed.
  [[nodiscard]] int error() const { return error_.load(std::memory_order_relaxed); }

private:
  void writeOut(const char* bytes, std::size_t size);

  UniqueFile owned_;
  FileHandle fd_;
  std::array<char, 65536> buffer_{};
  std::size_t used_ = 0;
  std::atomic<int> error_{0};
};

// Standard output.
[[nodiscard]] std::unique_ptr<TextOutput> standardOutputText();

// Opens path for a list of text, emptied and close-on-exec. Refuses, and
// leaves it as it was, a file that is one of keep under any name or
// spelling (the input or the output of the pass). Null on failure, with *systemError set to the
// system's error number, or 0 and *conflict naming the file in keep.
[[nodiscard]] std::unique_ptr<TextOutput> openTextOutput(const std::string& path, const std::vector<std::string>& keep,
                                                         int* systemError, std::string* conflict);

}  // namespace vantelo::cli
