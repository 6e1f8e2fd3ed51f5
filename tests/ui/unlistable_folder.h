#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <string>

namespace vantelo::test {

// Makes a folder that cannot be listed, for as long as it lives: mode 000,
// and, since the superuser reads any folder whatever its mode, the powers
// to read past modes are set aside on this thread meanwhile (they stay
// permitted, so they come back afterwards). The lists and windows under
// test read their folders on this thread.
class UnlistableFolder {
public:
  explicit UnlistableFolder(std::string path) : path_(std::move(path)) {
    ::chmod(path_.c_str(), 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, saved_.data()) != 0) return;
    Sets lowered = saved_;
    lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header, lowered.data()) == 0;
  }
  ~UnlistableFolder() {
    if (lowered_) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      (void)::syscall(SYS_capset, &header, saved_.data());
    }
    ::chmod(path_.c_str(), 0755);
  }
  UnlistableFolder(const UnlistableFolder&) = delete;
  UnlistableFolder& operator=(const UnlistableFolder&) = delete;

private:
  // Capabilities 0 to 31 in the first set, 32 to 63 in the second.
  using Sets = std::array<__user_cap_data_struct, 2>;

  std::string path_;
  Sets saved_{};
  bool lowered_ = false;
};

}  // namespace vantelo::test
