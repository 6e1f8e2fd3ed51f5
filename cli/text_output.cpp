#include "cli/text_output.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/same_entry.h"

namespace vantelo::cli {

TextOutput::TextOutput(FileHandle fd, bool owned) : owned_(owned ? fd : -1), fd_(fd) {}

TextOutput::~TextOutput() { flush(); }

bool TextOutput::flush() {
  if (used_ > 0) writeOut(buffer_.data(), used_);
  used_ = 0;
  return error() == 0;
}

void TextOutput::writeOut(const char* bytes, std::size_t size) {
  if (error() != 0) return;
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_.store(n < 0 ? errno : EIO);
      return;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::unique_ptr<TextOutput> standardOutputText() { return std::make_unique<TextOutput>(STDOUT_FILENO, false); }

std::unique_ptr<TextOutput> openTextOutput(const std::string& path, const std::vector<std::string>& keep,
                                           int* systemError, std::string* conflict) {
  *systemError = 0;
  // Created anew when it does not exist, so that a refusal can take it back.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  const bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *systemError = errno;
    return nullptr;
  }
  UniqueFile file(fd);
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) {
    *systemError = errno;
    return nullptr;
  }
  // Not emptied before it is known to be none of the files of the pass:
  // neither the same file, nor, where letter case is ignored, the same
  // entry under another spelling, which may be a file of its own to the
  // system (exFAT through FUSE). A character device (/dev/null) keeps
  // nothing that two writers could mix.
  for (const std::string& other : keep) {
    if (S_ISCHR(mine.st_mode)) break;
    struct stat st {};
    const bool sameFile = ::stat(other.c_str(), &st) == 0 && st.st_dev == mine.st_dev && st.st_ino == mine.st_ino;
    if (sameFile || sameEntryOtherSpelling(other, path)) {
      if (created) ::unlink(path.c_str());
      *conflict = other;
      return nullptr;
    }
  }
  if (S_ISREG(mine.st_mode) && !truncateAt(fd, 0)) {
    *systemError = errno;
    return nullptr;
  }
  return std::make_unique<TextOutput>(file.release(), true);
}

}  // namespace vantelo::cli
