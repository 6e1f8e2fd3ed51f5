/*
 * Counts the file operations made under one plan and passes them on to systemFileOps(), except the
 * calls whose number the plan names. There it plays the failing disk: it sets errno and returns a
 * failure value, or passes on half the size. Reads, writes, cuts, flushes and commits have
 * counters of their own, so the third write is the third however many reads came before.
 */
#include "support/file_faults.h"

#include <atomic>
#include <cerrno>

#include "platform/replacement_file.h"

namespace vantelo::test {
namespace {

enum class FaultAction { None, Fail, Short };

// Counted atomically: a pass may read on two threads at once.
FaultAction decide(int& counter, int failAt, int shortAt = 0) {
  // fetch_add gives the count before this call, so the first call is number 1 and a position of 0
  // never matches. With failAt 3 and two calls seen, call is 3 and fails.
  const int call = std::atomic_ref<int>(counter).fetch_add(1) + 1;
  if (call == failAt) return FaultAction::Fail;
  if (call == shortAt) return FaultAction::Short;
  return FaultAction::None;
}

}  // namespace

std::int64_t FaultyFiles::read(FileHandle handle, std::int64_t offset, void* buffer, std::size_t size) {
  switch (decide(plan_.reads, plan_.failReadAt, plan_.shortReadAt)) {
    case FaultAction::Fail:
      errno = EIO;
      return -1;
    case FaultAction::Short:
      // A short read is not reported as an error; the caller has to notice the smaller count.
      size /= 2;
      break;
    case FaultAction::None:
      break;
  }
  return systemFileOps().read(handle, offset, buffer, size);
}

std::int64_t FaultyFiles::write(FileHandle handle, const void* buffer, std::size_t size) {
  switch (decide(plan_.writes, plan_.failWriteAt, plan_.shortWriteAt)) {
    case FaultAction::Fail:
      errno = EIO;
      return 0;
    case FaultAction::Short: {
      // Half is written, then the disk is full.
      const std::int64_t done = systemFileOps().write(handle, buffer, size / 2);
      if (done < static_cast<std::int64_t>(size)) errno = ENOSPC;
      return done;
    }
    case FaultAction::None:
      break;
  }
  return systemFileOps().write(handle, buffer, size);
}

bool FaultyFiles::truncate(FileHandle handle, std::int64_t length) {
  if (decide(plan_.truncates, plan_.failTruncateAt) == FaultAction::Fail) {
    errno = EIO;
    return false;
  }
  return systemFileOps().truncate(handle, length);
}

bool FaultyFiles::flush(FileHandle handle) {
  if (decide(plan_.flushes, plan_.failFlushAt) == FaultAction::Fail) {
    errno = EIO;
    return false;
  }
  return systemFileOps().flush(handle);
}

bool FaultyFiles::commit(ReplacementFile& file, bool flush) {
  // Only a commit of an open file is one the disk can refuse.
  if (file.isOpen() && decide(plan_.commits, plan_.failCommitAt) == FaultAction::Fail) {
    // Discarded before errno is set, so that the clean-up cannot overwrite the error.
    file.discard();
    errno = EIO;
    return false;
  }
  return file.commit(flush);
}

}  // namespace vantelo::test
