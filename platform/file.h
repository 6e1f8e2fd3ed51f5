#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// Thin layer over the POSIX file calls. Wave files are read and written in
// whole pieces straight through the descriptor, with no buffering layer.
namespace vantelo {

// An open file: a POSIX descriptor. Negative means the open failed; whoever
// receives a handle that is not negative closes it.
using FileHandle = int;

// Opens an existing ordinary file for reading only and takes an exclusive
// lock on it, so that no other open of the same file by this program (under
// any name) succeeds meanwhile. Negative when the file is missing, is not an
// ordinary file, cannot be read or is held by another open.
[[nodiscard]] FileHandle openExclusiveRead(const std::string& path);

// Opens an existing ordinary file for writing only, positioned at its start
// and not emptied, with the same exclusive lock.
[[nodiscard]] FileHandle openExclusiveWrite(const std::string& path);

// Creates a new, empty file for reading and writing with the exclusive lock.
// Fails when anything of that name exists.
[[nodiscard]] FileHandle createExclusive(const std::string& path);

void closeFile(FileHandle handle);

// A second descriptor of the same open file (sharing its position), closed
// on exec; negative on failure.
[[nodiscard]] FileHandle duplicateHandle(FileHandle handle);

// The length of the file in bytes, by a seek to its end; -1 on failure. The
// position is left at the end.
[[nodiscard]] std::int64_t seekToEnd(FileHandle handle);

// The length of the file in bytes, leaving the position as it is; -1 on failure.
[[nodiscard]] std::int64_t fileLength(FileHandle handle);

// Moves the position to offset bytes from the start.
[[nodiscard]] bool seekTo(FileHandle handle, std::int64_t offset);

// Reads up to size bytes, going on after partial reads until size bytes or
// the end of the file. Returns the bytes delivered, or -1 on an I/O error.
[[nodiscard]] std::int64_t readFully(FileHandle handle, void* buffer, std::size_t size);

// readFully at offset, leaving the position as it was, so that two threads
// may read one file at once.
[[nodiscard]] std::int64_t readFullyAt(FileHandle handle, std::int64_t offset, void* buffer, std::size_t size);

// Writes size bytes, going on after partial writes. Returns the bytes
// written; fewer than size means the write failed there (disk full, a device
// that refuses).
[[nodiscard]] std::int64_t writeFully(FileHandle handle, const void* buffer, std::size_t size);

// Writes size bytes at offset, leaving the position as it was. False when
// the write failed or fell short.
[[nodiscard]] bool writeAt(FileHandle handle, std::int64_t offset, const void* buffer, std::size_t size);

// Makes what was written to the file last through a power cut (fsync).
// False when the disk reports an error.
[[nodiscard]] bool flushToDisk(FileHandle handle);

// Cuts the file at length bytes.
[[nodiscard]] bool truncateAt(FileHandle handle, std::int64_t length);

// True when something of that name exists and is not a folder.
[[nodiscard]] bool fileExists(const std::string& path);

// True when a folder of that name exists.
[[nodiscard]] bool folderExists(const std::string& path);

// Which file a name or a handle leads to: its device and inode numbers.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The file of an open handle; none when it cannot be told.
[[nodiscard]] std::optional<FileId> fileIdOf(FileHandle handle);
// The file a name leads to, links followed; none when there is none.
[[nodiscard]] std::optional<FileId> fileIdAt(const std::string& path);

// Owns a handle and closes it on every way out.
class UniqueFile {
public:
  UniqueFile() = default;
  explicit UniqueFile(FileHandle handle) : handle_(handle) {}
  UniqueFile(UniqueFile&& other) noexcept : handle_(other.release()) {}
  UniqueFile& operator=(UniqueFile&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  ~UniqueFile() { reset(); }

  [[nodiscard]] FileHandle get() const { return handle_; }
  [[nodiscard]] bool isOpen() const { return handle_ >= 0; }
  FileHandle release() {
    FileHandle h = handle_;
    handle_ = -1;
    return h;
  }
  void reset(FileHandle handle = -1) {
    if (handle_ >= 0) closeFile(handle_);
    handle_ = handle;
  }

private:
  FileHandle handle_ = -1;
};

}  // namespace vantelo
