/*
 * Builds the mounted file system by running shell commands in order: make the image file, format
 * it, attach a loop device, mount it. Each command needs the one before, so the first failure ends
 * the constructor with its reason in why_. The destructor undoes just what loopDevice_ and
 * mounted_ show was reached.
 */
#include "support/mounted_image.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace vantelo::test {
namespace {

constexpr auto kImageBytes = 64u << 20;

// The first line a command writes, without its newline; empty when it fails.
std::string firstLineOf(const std::string& command) {
  // pclose as the deleter reaps the command on every return; unique_ptr does not call it for a
  // null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  if (!pipe) return {};
  char line[256] = {};
  if (std::fgets(line, sizeof line, pipe.get()) == nullptr) return {};
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

MountedImage::MountedImage(Kind kind)
    : image_(dir_.file("image")), mountPoint_(dir_.file("mnt")) {
  if (::geteuid() != 0) {
    why_ = "mounting needs root";
    return;
  }
  std::filesystem::create_directory(mountPoint_);
  if (!step("truncate -s " + std::to_string(kImageBytes) + " " + image_, "no image file could be made")) return;
  const bool exfat = kind == Kind::ExFat;
  if (!step((exfat ? "mkfs.exfat " : "mkfs.vfat ") + image_,
            exfat ? "no mkfs.exfat (exfatprogs)" : "no mkfs.vfat (dosfstools)")) {
    return;
  }
  // losetup picks a free device and prints its name, which the mount and the destructor both need.
  loopDevice_ = firstLineOf("losetup -f --show " + image_ + " 2>/dev/null");
  if (loopDevice_.empty()) {
    why_ = "no loop device to be had";
    return;
  }
  mounted_ = exfat ? step("mount.exfat-fuse " + loopDevice_ + " " + mountPoint_, "exfat-fuse cannot mount here")
                   : step("mount -t vfat " + loopDevice_ + " " + mountPoint_, "the kernel here cannot mount vfat");
}

MountedImage::~MountedImage() {
  // Unmounted before the device is detached, while dir_, destroyed after this body, still holds
  // the image.
  if (mounted_) step("umount " + mountPoint_, "");
  if (!loopDevice_.empty()) step("losetup -d " + loopDevice_, "");
}

bool MountedImage::step(const std::string& command, const std::string& what) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
  // The first reason is kept, so a later failure cannot hide the cause.
  if (why_.empty()) why_ = what;
  return false;
}

}  // namespace vantelo::test
