#pragma once

#include <string>

#include "platform/file.h"

namespace vantelo::cli {

// A wave file read from standard input, kept in a temporary file while a
// pass reads it: a pass reads the header, then opens the file again and
// seeks to the samples, which a pipe cannot do. The file lies in $TMPDIR (or
// /tmp), is readable by its owner only, and is removed when this object goes.
// At most 2 GiB is copied: the header reader refuses a file of that length.
class StdinCopy {
public:
  enum class Result {
    Copied,
    Stopped,        // a stop signal came while standard input was read
    CreateFailed,   // the temporary file could not be made; error() says why
    ReadFailed,     // standard input could not be read
    WriteFailed,    // the temporary file could not be written (a full disk)
  };

  StdinCopy() = default;
  ~StdinCopy();
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;

  // Copies everything from the descriptor `from` (standard input) into a new
  // temporary file.
  [[nodiscard]] Result copy(FileHandle from);

  // The temporary file; its folder when the creation failed.
  [[nodiscard]] const std::string& path() const { return path_; }
  // The error number of a failed creation, read or write.
  [[nodiscard]] int error() const { return error_; }

private:
  std::string path_;
  bool created_ = false;
  int error_ = 0;
};

}  // namespace vantelo::cli
