#include "platform/replacement_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_faults.h"

namespace vantelo {
namespace {

// Tries this many hidden names before giving up on a folder.
constexpr int kNameAttempts = 64;

// A hidden name beside the target that no other file is likely to have:
// "/folder/.name.wav.k3f9x2". Collisions are caught by the exclusive create
// (or link) and answered by the next attempt.
std::string hiddenName(const std::string& folder, const std::string& base) {
  static std::atomic<unsigned long long> counter{0};
  unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                            (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += "abcdefghijklmnopqrstuvwxyz0123456789"[seed % 36];
    seed /= 36;
  }
  return folder + "/." + base + "." + suffix;
}

// The folder and the name of a path: "a/b.wav" gives "a" and "b.wav",
// "b.wav" gives "." and "b.wav", "/b.wav" gives "/" and "b.wav".
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file_(std::move(other.file_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      replacing_(other.replacing_) {
  other.temporary_.clear();
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    replacing_ = other.replacing_;
    other.temporary_.clear();
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

ReplacementFile ReplacementFile::create(const std::string& target) {
  ReplacementFile result;
  if (target.empty()) {
    errno = ENOENT;
    return result;
  }

  std::string resolved = target;
  struct stat old {};
  bool replacing = false;
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISLNK(old.st_mode)) {
      // The link stays; the file it leads to is what gets replaced.
      char* real = ::realpath(target.c_str(), nullptr);
      if (real == nullptr) return result;
      resolved = real;
      std::free(real);
      if (::stat(resolved.c_str(), &old) != 0) return result;
    }
    if (!S_ISREG(old.st_mode)) {
      errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
      return result;
    }
    replacing = true;
  } else if (errno != ENOENT) {
    return result;
  }
  // The name itself must not end in "/" or be "." or "..": a folder.
  const auto [folder, base] = splitPath(resolved);
  if (base.empty() || base == "." || base == "..") {
    errno = EISDIR;
    return result;
  }

  // A file with no name needs no clean-up if the program is killed; it gets
  // its name at commit through /proc. Where either is missing, a hidden name.
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0 && ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
    ::close(fd);
    fd = -1;
  }
#endif
  if (fd < 0) {
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
      std::string name = hiddenName(folder, base);
      fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd >= 0) {
        result.temporary_ = std::move(name);
      } else if (errno != EEXIST) {
        return result;
      }
    }
    if (fd < 0) return result;
  }
  result.file_.reset(fd);
  result.target_ = resolved;
  result.replacing_ = replacing;
  if (replacing) {
    // Best effort: a user who may not give the file its old owner still
    // gets it with the old permissions. The owner first, since a change of
    // owner may clear the set-id bits.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not the owner's to give: the file stays the user's own.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      // The permissions of a new file, then.
    }
  }
  return result;
}

bool ReplacementFile::commit() {
  if (!file_.isOpen()) return false;
  if (nextCommitFault() == FaultAction::Fail) {
    discard();
    errno = EIO;
    return false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
  if (temporary_.empty() && !replacing_) {
    // Where no file had the name, the file without a name takes it in one
    // step; should one have appeared meanwhile, it is replaced as below.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const int fd = file_.release();
      return ::close(fd) == 0 || errno == EINTR;
    }
  }
  if (temporary_.empty()) {
    // A file without a name gets a hidden one first: rename needs a name,
    // and a link straight to the target fails where the target exists. A
    // kill between the two steps leaves that hidden copy beside the target.
    const auto [folder, base] = splitPath(target_);
    for (int attempt = 0; attempt < kNameAttempts && temporary_.empty(); ++attempt) {
      std::string name = hiddenName(folder, base);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = std::move(name);
      } else if (errno != EEXIST) {
        const int error = errno;
        discard();
        errno = error;
        return false;
      }
    }
    if (temporary_.empty()) {
      discard();
      return false;
    }
  }
  // close reports what some file systems only find out at the end.
  const int fd = file_.release();
  bool ok = ::close(fd) == 0 || errno == EINTR;
  if (ok) ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    errno = error;
  }
  temporary_.clear();
  return ok;
}

void ReplacementFile::discard() {
  file_.reset();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace vantelo
