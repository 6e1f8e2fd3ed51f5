#include "cli/stdin_copy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "cli/process_setup.h"
#include "wave/wave_header.h"

namespace vantelo::cli {
namespace {
constexpr std::size_t kCopyChunk = 65536;
}

bool StdinCopy::create() {
  const char* tmp = std::getenv("TMPDIR");
  path_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  file_.reset(::open(path_.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
  if (file_.isOpen()) return true;
  // A file system without unnamed files (FAT, some network shares) gets a
  // named one that is removed at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error_ = errno;
    return false;
  }
  std::string name = path_ + "/vantelo-stdin-XXXXXX.wav";
  file_.reset(::mkostemps(name.data(), 4, O_CLOEXEC));
  if (!file_.isOpen() || ::unlink(name.c_str()) != 0) {
    error_ = errno;
    file_.reset();
    return false;
  }
  return true;
}

StdinCopy::Result StdinCopy::copy(FileHandle from) {
  if (!create()) return Result::CreateFailed;
  std::vector<char> buffer(kCopyChunk);
  std::int64_t total = 0;
  // A copy that reaches 2 GiB stops there: the reader refuses that length.
  while (total < kMaxWaveFileSize) {
    // A stop that came while the last piece was written is seen here.
    if (stopSignal() != 0) return Result::Stopped;
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyChunk, kMaxWaveFileSize - total));
    const ssize_t n = ::read(from, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR && stopSignal() == 0) continue;
      if (errno == EINTR) return Result::Stopped;
      error_ = errno;
      return Result::ReadFailed;
    }
    if (n == 0) break;
    if (writeFully(file_.get(), buffer.data(), static_cast<std::size_t>(n)) != n) {
      error_ = errno;
      return Result::WriteFailed;
    }
    total += n;
  }
  return Result::Copied;
}

}  // namespace vantelo::cli
