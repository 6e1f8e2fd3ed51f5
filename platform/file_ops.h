#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace vantelo {

class ReplacementFile;

// The calls through which the passes and the settings move their bytes, as
// one small interface, so that a test can hand a pass a disk that fails at
// a chosen call and the shipped programs carry no such code. systemFileOps()
// is the POSIX one; a caller that gives none gets it.
//
// An implementation may be called from two threads at once (a pass reads
// on a worker's thread too).
class FileOps {
public:
  virtual ~FileOps() = default;
  // readFully (offset < 0: at the position) or readFullyAt (at offset).
  [[nodiscard]] virtual std::int64_t read(FileHandle handle, std::int64_t offset, void* buffer, std::size_t size) = 0;
  // writeFully.
  [[nodiscard]] virtual std::int64_t write(FileHandle handle, const void* buffer, std::size_t size) = 0;
  // truncateAt.
  [[nodiscard]] virtual bool truncate(FileHandle handle, std::int64_t length) = 0;
  // flushToDisk.
  [[nodiscard]] virtual bool flush(FileHandle handle) = 0;
  // ReplacementFile::commit: a finished file takes its target's name.
  [[nodiscard]] virtual bool commit(ReplacementFile& file, bool flush) = 0;
  // Whether the file system may be asked for a file without a name
  // (O_TMPFILE); where it may not, a new file has a hidden name from the start.
  [[nodiscard]] virtual bool unnamedFiles() const = 0;
};

// The POSIX calls of platform/file.h, with nothing in between.
[[nodiscard]] FileOps& systemFileOps();

}  // namespace vantelo
