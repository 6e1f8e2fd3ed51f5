#pragma once

#include "platform/file_ops.h"

// A disk that fails on purpose: file operations whose reads and writes fail,
// or deliver short, and whose cuts, flushes and commits fail, at a chosen
// call, as a failing disk would. Handed to a pass (PassRequest::files) or
// to any other user of FileOps in place of systemFileOps().
namespace vantelo::test {

struct FileFaultPlan {
  // 1-based number of the read, write, cut, commit or flush call that
  // misbehaves; 0 for none. Calls are counted from the first one made
  // through the FaultyFiles that holds the plan.
  int failReadAt = 0;   // the read reports an I/O error
  int shortReadAt = 0;  // the read delivers half of what it asked for
  int failWriteAt = 0;  // the write writes nothing and fails
  int shortWriteAt = 0; // the write writes half, then fails
  int failTruncateAt = 0;  // the cut fails and leaves the file as it was
  int failCommitAt = 0;    // a finished file does not take its target's place
  int failFlushAt = 0;     // the disk reports an error as the file is flushed to it
  // The file system makes no file without a name (O_TMPFILE), as exFAT, FAT
  // and CIFS cannot: a replacement file takes a hidden name from the start.
  bool noUnnamedFiles = false;

  int reads = 0;  // calls seen so far
  int writes = 0;
  int truncates = 0;
  int commits = 0;
  int flushes = 0;
};

// The system's file operations, misbehaving as plan says. The plan must
// outlive it. Its calls are counted from whichever thread makes them.
class FaultyFiles final : public FileOps {
public:
  explicit FaultyFiles(FileFaultPlan& plan) : plan_(plan) {}

  std::int64_t read(FileHandle handle, std::int64_t offset, void* buffer, std::size_t size) override;
  std::int64_t write(FileHandle handle, const void* buffer, std::size_t size) override;
  bool truncate(FileHandle handle, std::int64_t length) override;
  bool flush(FileHandle handle) override;
  bool commit(ReplacementFile& file, bool flush) override;
  bool unnamedFiles() const override { return !plan_.noUnnamedFiles; }

private:
  FileFaultPlan& plan_;
};

}  // namespace vantelo::test
