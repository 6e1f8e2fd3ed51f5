#pragma once

#include <cstdint>

// A seam for tests: makes the file layer's reads and writes fail, or deliver
// short, and its cuts fail, at a chosen call, as a failing disk would.
namespace vantelo {

struct FileFaultPlan {
  // 1-based number of the read, write, cut, commit or flush call
  // (readFully, writeFully, truncateAt, ReplacementFile::commit,
  // flushToDisk) that misbehaves; 0 for none. Calls are counted from the
  // plan's installation.
  int failReadAt = 0;   // the read reports an I/O error
  int shortReadAt = 0;  // the read delivers half of what it asked for
  int failWriteAt = 0;  // the write writes nothing and fails
  int shortWriteAt = 0; // the write writes half, then fails
  int failTruncateAt = 0;  // the cut (truncateAt) fails and leaves the file as it was
  int failCommitAt = 0;    // a finished file does not take its target's place (ReplacementFile::commit)
  int failFlushAt = 0;     // the disk reports an error as the file is flushed to it (flushToDisk)
  // The file system makes no file without a name (O_TMPFILE), as exFAT, FAT
  // and CIFS cannot: a replacement file takes a hidden name from the start.
  bool noUnnamedFiles = false;

  int reads = 0;  // calls seen so far
  int writes = 0;
  int truncates = 0;
  int commits = 0;
  int flushes = 0;
};

// Installs plan (nullptr removes it). The plan must outlive its
// installation; not while a pass runs. The calls of a pass are counted
// from whichever thread makes them.
void installFileFaults(FileFaultPlan* plan);

// The file layer's hooks: what the current call should do.
enum class FaultAction { None, Fail, Short };
FaultAction nextReadFault();
FaultAction nextWriteFault();
FaultAction nextTruncateFault();  // None or Fail
FaultAction nextCommitFault();    // None or Fail
FaultAction nextFlushFault();     // None or Fail
bool unnamedFilesRefused();

}  // namespace vantelo
