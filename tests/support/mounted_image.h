#pragma once

#include <string>

#include "support/temp_dir.h"

namespace vantelo::test {

// A small file system of a given kind, made in an image file, set up on a
// loop device and mounted in a temporary folder, for the tests of what the
// file systems that recordings live on do (letter case ignored, no unnamed
// files, no hard links, no exclusive rename): all undone when the object
// goes. It needs root, a loop device, the kernel's or FUSE's driver and the
// tools; where any is missing, it is not mounted and says why.
class MountedImage {
public:
  enum class Kind { ExFat, Vfat };

  explicit MountedImage(Kind kind);
  ~MountedImage();
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }
  // Why it is not mounted.
  [[nodiscard]] const std::string& notMountedBecause() const { return why_; }
  [[nodiscard]] const std::string& path() const { return mountPoint_; }
  [[nodiscard]] std::string file(const std::string& name) const { return mountPoint_ + "/" + name; }

  [[nodiscard]] static const char* name(Kind kind) { return kind == Kind::ExFat ? "exFAT" : "vfat"; }

private:
  bool step(const std::string& command, const std::string& what);

  TempDir dir_;
  std::string image_;
  std::string mountPoint_;
  std::string loopDevice_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace vantelo::test
