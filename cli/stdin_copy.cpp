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

StdinCopy::~StdinCopy() {
  if (created_) ::unlink(path_.c_str());
}

StdinCopy::Result StdinCopy::copy(FileHandle from) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string name = folder + "/vantelo-stdin-XXXXXX.wav";
  UniqueFile out(::mkostemps(name.data(), 4, O_CLOEXEC));
  if (!out.isOpen()) {
    error_ = errno;
    path_ = folder;
    return Result::CreateFailed;
  }
  path_ = name;
  created_ = true;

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
    if (writeFully(out.get(), buffer.data(), static_cast<std::size_t>(n)) != n) {
      error_ = errno;
      return Result::WriteFailed;
    }
    total += n;
  }
  return Result::Copied;
}

}  // namespace vantelo::cli
