#include "platform/hidden_name.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/folder_listing.h"
#include "platform/same_entry.h"

namespace vantelo {
namespace {

constexpr char kSuffixLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The longest name the folder takes: at most NAME_MAX bytes, whatever the
// file system says it counts (exFAT counts UTF-16 units, never more than
// the bytes of the same name).
std::size_t longestName(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 && limit < NAME_MAX ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// base cut to at most size bytes, never inside a UTF-8 character.
std::string cutAtCharacter(const std::string& base, std::size_t size) {
  if (base.size() <= size) return base;
  while (size > 0 && (static_cast<unsigned char>(base[size]) & 0xC0) == 0x80) --size;
  return base.substr(0, size);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether name ends in a suffix next() could have made, after size bytes.
bool madeSuffix(const std::string& name, std::size_t size) {
  if (name.size() != size + HiddenNames::kSuffixLength) return false;
  for (std::size_t i = size; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

HiddenNames::HiddenNames(const std::string& folder, const std::string& base) : folder_(folder) {
  // "." + name + "." + suffix.
  const std::size_t longest = longestName(folder);
  const std::size_t room = longest > 2 + kSuffixLength ? longest - 2 - kSuffixLength : 1;
  prefix_ = "." + cutAtCharacter(base, room) + ".";
}

std::string HiddenNames::next() const {
  static std::atomic<unsigned long long> counter{0};
  unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                            (counter.fetch_add(1) * 0xBF58476D1CE4E5B9ull);
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    suffix += kSuffixLetters[seed % 36];
    seed /= 36;
  }
  return folder_ + "/" + prefix_ + suffix;
}

bool HiddenNames::matches(const std::string& name) const {
  return madeSuffix(name, prefix_.size()) && name.compare(0, prefix_.size(), prefix_) == 0;
}

bool HiddenNames::matchesOtherSpelling(const std::string& name) const {
  if (!madeSuffix(name, prefix_.size()) || name.front() != '.' || name[prefix_.size() - 1] != '.' ||
      name.compare(0, prefix_.size(), prefix_) == 0) {
    return false;
  }
  // Our own spelling of that hidden name: where case counts, no such file
  // (or another one) is there.
  return sameEntryOtherSpelling(folder_ + "/" + name, folder_ + "/" + prefix_ + name.substr(prefix_.size()));
}

void HiddenNames::removeStale() const {
  FolderListing listing(folder_);
  if (!listing.isOpen()) return;
  const int at = listing.handle();
  while (const char* entry = listing.next()) {
    const std::string name = entry;
    if (!matches(name) && !matchesOtherSpelling(name)) continue;
    UniqueFile file(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat held {};
    struct stat named {};
    // Held by a running pass: its lock is taken. A file this user may not
    // read, or anything but a file, is not this program's to remove.
    if (!file.isOpen() || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named)) {
      (void)::unlinkat(at, name.c_str(), 0);
    }
  }
}

bool holdHiddenFile(int fd, const std::string& name) {
  // Where the file system has no locks, no pass removes anything as stale.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(held, named);
}

}  // namespace vantelo
