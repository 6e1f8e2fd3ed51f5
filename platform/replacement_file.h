#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/file.h"
#include "platform/file_ops.h"

namespace vantelo {

// A new file that takes its target's name only once it is finished. It is
// written beside its target, in the same folder, either with no name at all
// (where the file system allows it) or under a hidden name, and then takes
// the target's name in one step. Whatever happens meanwhile, a kill
// included, the target is at every instant either what it was before or the
// whole new file.
//
// Nothing is replaced but the one file the caller names: a new file takes a
// name that nothing holds, and fails with EEXIST where something has taken
// it meanwhile.
class ReplacementFile {
public:
  ReplacementFile() = default;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // discards a file that was neither committed nor discarded

  // Starts a file for target, for writing. With replaces, the target (a
  // symbolic link followed: the link stays and its file is replaced) may be
  // that file, which the new one then replaces, taking over its permissions
  // (and, where allowed, its owner). Without it, or once that file has gone,
  // the target must not exist. Not open when anything else has the name
  // (EEXIST), when the folder does not exist or is not writable, or the
  // target names a folder or a dangling link; errno then tells why. The
  // file is made, and flushed at commit, through files.
  [[nodiscard]] static ReplacementFile create(const std::string& target,
                                              std::optional<FileId> replaces = std::nullopt,
                                              FileOps& files = systemFileOps());

  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  [[nodiscard]] FileHandle handle() const { return file_.get(); }
  // The operations it was made with.
  [[nodiscard]] FileOps& files() const { return *files_; }
  // Whether the file can be seen under a hidden name while it is written
  // (where the file system makes no file without a name).
  [[nodiscard]] bool namedWhileWritten() const { return hiddenFromStart_; }
  // Whether it is to replace an earlier file.
  [[nodiscard]] bool replacing() const { return replaces_.has_value(); }

  // Gives the file its target's name and closes it: flushed to the disk
  // first (unless flush is false) and closed, so that what the disk or the
  // close report comes before the name, and the folder flushed after. Where
  // an earlier file is replaced, the new one first takes a hidden name
  // beside it and is then renamed over it: a kill in between leaves that
  // hidden copy, complete, beside the target. False when that failed, the
  // file then discarded and the target left as it was; errno is EEXIST
  // when another file has taken the target's name since the start.
  [[nodiscard]] bool commit(bool flush = true);
  // Closes and removes the file; the target stays as it was.
  void discard();

private:
  [[nodiscard]] bool open(const std::string& folder, const std::string& base);
  [[nodiscard]] bool takeName(FileHandle holder);
  [[nodiscard]] bool giveHiddenName(FileHandle holder);
  void setFinalPermissions();

  FileOps* files_ = &systemFileOps();
  UniqueFile file_;
  std::string target_;     // the file the new one replaces (links resolved)
  std::string temporary_;  // its hidden name, or empty while it has none
  bool hiddenFromStart_ = false;
  std::optional<FileId> replaces_;  // the earlier file it may replace
  struct stat earlier_ {};          // that file's permissions and owner
};

}  // namespace vantelo
