#pragma once

#include <dirent.h>
#include <string>

namespace vantelo {

// The entries of a folder, read one by one; the listing is closed on every
// way out.
class FolderListing {
public:
  explicit FolderListing(const std::string& folder) : dir_(::opendir(folder.c_str())) {}
  ~FolderListing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  [[nodiscard]] bool isOpen() const { return dir_ != nullptr; }
  // The folder's descriptor, for calls relative to it.
  [[nodiscard]] int handle() const { return ::dirfd(dir_); }
  // The next entry's name ("." and ".." included); null after the last.
  [[nodiscard]] const char* next() {
    const dirent* entry = ::readdir(dir_);
    return entry != nullptr ? entry->d_name : nullptr;
  }

private:
  DIR* dir_;
};

}  // namespace vantelo
