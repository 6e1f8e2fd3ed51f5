#include "platform/replacement_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hidden_name.h"

namespace vantelo {
namespace {

// Tries this many hidden names before giving up on a folder.
constexpr int kNameAttempts = 64;

// The folder and the name of a path: "a/b.wav" gives "a" and "b.wav",
// "b.wav" gives "." and "b.wav", "/b.wav" gives "/" and "b.wav".
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The permissions of a new file: 0666 less the umask, read without setting
// it (umask() would change it for every thread at once). Where it cannot be
// read, the file stays its owner's alone.
mode_t newFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 0600;
}

bool sameFile(const struct stat& st, const FileId& id) { return st.st_dev == id.device && st.st_ino == id.inode; }

// Renames from to to unless something has that name; EEXIST then.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // File systems that cannot (FUSE ones, exFAT's among them): the name is
  // claimed by an exclusive creation, which fails where anything has it,
  // and the rename then replaces that claim alone.
  UniqueFile claim(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!claim.isOpen()) return false;
  const std::optional<FileId> claimed = fileIdOf(claim.get());
  claim.reset();
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  const int error = errno;
  struct stat now {};
  if (claimed && ::lstat(to.c_str(), &now) == 0 && sameFile(now, *claimed)) ::unlink(to.c_str());
  errno = error;
  return false;
}

// Makes a folder's new entry last through a power cut. Best effort: some
// file systems cannot flush a folder, and the file has its name by now.
void syncFolder(const std::string& folder) {
  UniqueFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.isOpen()) (void)::fsync(dir.get());
}

std::string selfLink(FileHandle handle) { return "/proc/self/fd/" + std::to_string(handle); }

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : files_(other.files_),
      file_(std::move(other.file_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      hiddenFromStart_(other.hiddenFromStart_),
      replaces_(other.replaces_),
      earlier_(other.earlier_) {
  other.temporary_.clear();
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    discard();
    files_ = other.files_;
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    hiddenFromStart_ = other.hiddenFromStart_;
    replaces_ = other.replaces_;
    earlier_ = other.earlier_;
    other.temporary_.clear();
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

ReplacementFile ReplacementFile::create(const std::string& target, std::optional<FileId> replaces, FileOps& files) {
  ReplacementFile result;
  result.files_ = &files;
  if (target.empty()) {
    errno = ENOENT;
    return result;
  }

  std::string resolved = target;
  struct stat old {};
  bool exists = false;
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
    exists = true;
  } else if (errno != ENOENT) {
    return result;
  }
  if (exists && !(replaces && sameFile(old, *replaces))) {
    // Not the file the caller may replace: one that has appeared since.
    errno = EEXIST;
    return result;
  }
  // The name itself must not end in "/" or be "." or "..": a folder.
  const auto [folder, base] = splitPath(resolved);
  if (base.empty() || base == "." || base == "..") {
    errno = EISDIR;
    return result;
  }
  if (!result.open(folder, base)) return result;
  result.target_ = resolved;
  if (exists) {
    result.replaces_ = replaces;
    result.earlier_ = old;
  }
  return result;
}

bool ReplacementFile::open(const std::string& folder, const std::string& base) {
  // A file with no name needs no clean-up if the program is killed; it gets
  // its name at commit through /proc.
#ifdef O_TMPFILE
  if (files_->unnamedFiles()) {
    UniqueFile unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (unnamed.isOpen() && ::access(selfLink(unnamed.get()).c_str(), F_OK) == 0) {
      file_ = std::move(unnamed);
      return true;
    }
  }
#endif
  // Where the file system cannot (exFAT, FAT, CIFS, NFSv3), a hidden name:
  // its owner's alone until it is finished, and locked while it is written,
  // so that the next pass for this target can tell a file that a killed one
  // left behind.
  const HiddenNames names(folder, base);
  names.removeStale();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = names.next();
    UniqueFile made(::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!made.isOpen()) {
      if (errno != EEXIST) return false;
      continue;
    }
    // Taken for stale by another pass at that instant: it removes it.
    if (!holdHiddenFile(made.get(), name)) continue;
    file_ = std::move(made);
    temporary_ = std::move(name);
    hiddenFromStart_ = true;
    return true;
  }
  errno = EEXIST;
  return false;
}

void ReplacementFile::setFinalPermissions() {
  const FileHandle fd = file_.get();
  if (!replaces_) {
    // An unnamed file was made with them.
    if (hiddenFromStart_ && ::fchmod(fd, newFileMode()) != 0) {
      // Its owner's alone, then.
    }
    return;
  }
  // Best effort: a user who may not give the file its old owner still
  // gets it with the old permissions. The owner first, since a change of
  // owner may clear the set-id bits.
  if ((earlier_.st_uid != ::geteuid() || earlier_.st_gid != ::getegid()) &&
      ::fchown(fd, earlier_.st_uid, earlier_.st_gid) != 0) {
    // Not the owner's to give: the file stays the user's own.
  }
  if (::fchmod(fd, earlier_.st_mode & 07777) != 0) {
    // The permissions of a new file, then.
  }
}

bool ReplacementFile::commit(bool flush) {
  if (!file_.isOpen()) return false;
  const auto fail = [this](int error) {
    discard();
    errno = error;
    return false;
  };
  setFinalPermissions();
  if (flush && !files_->flush(file_.get())) return fail(errno);
  // A second descriptor gives the file its name (and holds a hidden one's
  // lock) after the first is closed: close reports what some file systems
  // (NFS, CIFS) only find out at the end, and that must come before the name.
  UniqueFile holder(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
  if (!holder.isOpen()) return fail(errno);
  if (::close(file_.release()) != 0 && errno != EINTR) {
    file_ = std::move(holder);
    return fail(errno);
  }
  const bool ok = takeName(holder.get());
  const int error = errno;
  if (!ok && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  if (ok && flush) syncFolder(splitPath(target_).first);
  errno = error;
  return ok;
}

bool ReplacementFile::takeName(FileHandle holder) {
  if (temporary_.empty() && !replaces_) {
    // No file had the name: the file without one takes it in one step, and
    // fails (EEXIST) where another has appeared meanwhile.
    return ::linkat(AT_FDCWD, selfLink(holder).c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  if (temporary_.empty() && !giveHiddenName(holder)) return false;
  if (!replaces_) return renameNoReplace(temporary_, target_);
  // Only the file the user agreed to replace is replaced; where it has
  // gone, the name must be free.
  struct stat now {};
  if (::lstat(target_.c_str(), &now) != 0) return errno == ENOENT && renameNoReplace(temporary_, target_);
  if (!sameFile(now, *replaces_)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(temporary_.c_str(), target_.c_str()) == 0;
}

bool ReplacementFile::giveHiddenName(FileHandle holder) {
  // rename needs a name, and a link straight to the target fails where the
  // target exists. A kill between the two steps leaves this hidden copy.
  const auto [folder, base] = splitPath(target_);
  const HiddenNames names(folder, base);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = names.next();
    if (::linkat(AT_FDCWD, selfLink(holder).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void ReplacementFile::discard() {
  file_.reset();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace vantelo
