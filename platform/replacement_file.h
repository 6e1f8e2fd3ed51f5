#pragma once

#include <string>

#include "platform/file.h"

namespace vantelo {

// A new file that takes the place of another only once it is finished. It is
// written beside its target, in the same folder, either with no name at all
// (where the file system allows it) or under a hidden temporary name, and
// then renamed over the target in one step. Whatever happens meanwhile, a
// kill included, the target is at every instant either what it was before
// or the whole new file.
class ReplacementFile {
public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // discards a file that was neither committed nor discarded

  // Starts the replacement of target, for writing. A target that is a
  // symbolic link is followed, so the link stays and its file is replaced.
  // When the target exists, the new file takes over its permissions (and,
  // where allowed, its owner). Not open when the folder does not exist, is
  // not writable, or the target names a folder or a dangling link; errno
  // then tells why.
  [[nodiscard]] static ReplacementFile create(const std::string& target);

  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  [[nodiscard]] FileHandle handle() const { return file_.get(); }

  // Gives the file its target's name, replacing whatever is there, and
  // closes it. False when that failed; the file is then discarded and the
  // target left as it was. Where a file had the name, the new one first
  // takes a hidden name beside it and is then renamed over it: a kill in
  // between leaves that hidden copy, complete, beside the target.
  [[nodiscard]] bool commit();
  // Closes and removes the file; the target stays as it was.
  void discard();

private:
  UniqueFile file_;
  std::string target_;     // the file the new one replaces (links resolved)
  std::string temporary_;  // its hidden name, or empty while it has none
  bool replacing_ = false;  // a file had the target's name when this one was made
};

}  // namespace vantelo
