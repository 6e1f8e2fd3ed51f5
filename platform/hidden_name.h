#pragma once

#include <string>

namespace vantelo {

// The hidden names a replacement file takes beside its target:
// "/folder/." + the target's name + "." + six letters or digits. The
// target's name is cut short (at a character's boundary) where the whole
// would not fit the folder's limit on a name, so that a hidden name always
// fits wherever its target does.
class HiddenNames {
public:
  HiddenNames(const std::string& folder, const std::string& base);

  // A new hidden name, as a path, that no other file is likely to have.
  [[nodiscard]] std::string next() const;

  // Removes the hidden files of this naming that no process holds: what a
  // pass killed while it wrote under such a name left behind. A pass holds
  // its hidden file locked (flock) from its creation until it is renamed.
  // Where the folder ignores letter case, the hidden files of the target
  // under another spelling (a pass killed while it wrote "TAKE.WAV" for
  // "take.wav") are the same target's, and go too.
  void removeStale() const;

  // Whether name (without a folder) is one of these hidden names.
  [[nodiscard]] bool matches(const std::string& name) const;
  // Whether name is one of them spelled otherwise, in a folder that takes
  // both spellings for one entry.
  [[nodiscard]] bool matchesOtherSpelling(const std::string& name) const;

  static constexpr std::size_t kSuffixLength = 6;

private:
  std::string folder_;
  std::string prefix_;  // "." + the target's name, cut to fit, + "."
};

// Locks a hidden file just made as its maker's, and checks that name still
// is that file: a pass that took it for stale between its creation and the
// lock has removed it or is about to. False then. Where the file system
// has no locks, the file goes unlocked, and no pass removes one as stale.
[[nodiscard]] bool holdHiddenFile(int fd, const std::string& name);

}  // namespace vantelo
