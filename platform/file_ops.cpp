/*
 * Forwards each file operation to the POSIX layer through one shared object that has no data of
 * its own.
 */
#include "platform/file_ops.h"

#include "platform/replacement_file.h"

namespace vantelo {
namespace {

class SystemFileOps final : public FileOps {
public:
  std::int64_t read(FileHandle handle, std::int64_t offset, void* buffer, std::size_t size) override {
    // A negative offset must not reach readFullyAt, which refuses it with EINVAL.
    return offset < 0 ? readFully(handle, buffer, size) : readFullyAt(handle, offset, buffer, size);
  }
  std::int64_t write(FileHandle handle, const void* buffer, std::size_t size) override {
    return writeFully(handle, buffer, size);
  }
  bool truncate(FileHandle handle, std::int64_t length) override { return truncateAt(handle, length); }
  bool flush(FileHandle handle) override { return flushToDisk(handle); }
  bool commit(ReplacementFile& file, bool flush) override { return file.commit(flush); }
  bool unnamedFiles() const override { return true; }
};

}  // namespace

FileOps& systemFileOps() {
  // Built on the first call; the language makes that happen once even when threads race.
  static SystemFileOps ops;
  return ops;
}

}  // namespace vantelo
