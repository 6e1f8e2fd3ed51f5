#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantelo {
namespace {

// Opens without blocking (a FIFO named like a wave file must not hang the
// pass), refuses anything but an ordinary file, and takes the exclusive lock
// that makes two opens of one file by this program exclude each other.
FileHandle openLocked(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  // A failure leaves in errno the reason the user is told.
  auto fail = [fd](int error) {
    ::close(fd);
    errno = error;
    return -1;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  // Held by another open of this program: busy rather than "try again".
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return fail(errno);
  return fd;
}

}  // namespace

FileHandle openExclusiveRead(const std::string& path) { return openLocked(path, O_RDONLY); }

FileHandle openExclusiveWrite(const std::string& path) { return openLocked(path, O_WRONLY); }

FileHandle createExclusive(const std::string& path) {
  const FileHandle handle = openLocked(path, O_RDWR | O_CREAT | O_EXCL);
  // A folder of that name "exists" to the creation but is no file.
  if (handle < 0 && errno == EEXIST && folderExists(path)) errno = EISDIR;
  return handle;
}

void closeFile(FileHandle handle) {
  if (handle >= 0) ::close(handle);
}

FileHandle duplicateHandle(FileHandle handle) { return ::fcntl(handle, F_DUPFD_CLOEXEC, 0); }

std::int64_t seekToEnd(FileHandle handle) { return ::lseek(handle, 0, SEEK_END); }

std::int64_t fileLength(FileHandle handle) {
  struct stat st {};
  return ::fstat(handle, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool seekTo(FileHandle handle, std::int64_t offset) {
  return offset >= 0 && ::lseek(handle, offset, SEEK_SET) == offset;
}

namespace {

// The reads of readFully and readFullyAt: at the position (offset < 0) or
// at offset.
std::int64_t readWhole(FileHandle handle, std::int64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = offset < 0 ? ::read(handle, out + done, size - done)
                                 : ::pread(handle, out + done, size - done,
                                           static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

std::int64_t readFully(FileHandle handle, void* buffer, std::size_t size) { return readWhole(handle, -1, buffer, size); }

std::int64_t readFullyAt(FileHandle handle, std::int64_t offset, void* buffer, std::size_t size) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  return readWhole(handle, offset, buffer, size);
}

std::int64_t writeFully(FileHandle handle, const void* buffer, std::size_t size) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(handle, in + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool writeAt(FileHandle handle, std::int64_t offset, const void* buffer, std::size_t size) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(handle, in + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool flushToDisk(FileHandle handle) {
  return ::fsync(handle) == 0;
}

bool truncateAt(FileHandle handle, std::int64_t length) {
  while (::ftruncate(handle, length) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::optional<FileId> fileIdOf(FileHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> fileIdAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vantelo
