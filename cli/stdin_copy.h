#pragma once

#include <string>

#include "platform/file.h"

namespace vantelo::cli {

// A wave file read from standard input, kept in a temporary file while a
// pass reads it: a pass reads the header, then seeks to the samples, which a
// pipe cannot do. The file lies in $TMPDIR (or /tmp), is readable by its
// owner only and has no name: made unnamed where the file system can
// (O_TMPFILE), else removed right after it is made, so that nothing of it is
// left whatever ends the program (a second Ctrl-C, kill -9). It goes when
// this object does. At most 2 GiB is copied: the header reader refuses a
// file of that length.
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
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;

  // Copies everything from the descriptor `from` (standard input) into a new
  // temporary file.
  [[nodiscard]] Result copy(FileHandle from);

  // The folder the copy lies in, for messages.
  [[nodiscard]] const std::string& path() const { return path_; }
  // The copy, open for reading and writing.
  [[nodiscard]] FileHandle handle() const { return file_.get(); }
  // The error number of a failed creation, read or write.
  [[nodiscard]] int error() const { return error_; }

private:
  // Makes the unnamed file; false (error_ set) when it cannot be.
  [[nodiscard]] bool create();

  std::string path_;
  UniqueFile file_;
  int error_ = 0;
};

}  // namespace vantelo::cli
