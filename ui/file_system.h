#pragma once

#include <cerrno>

#include <stdexcept>
#include <string>
#include <vector>

// What the drive, folder and file lists read of the file system. There is
// one drive, the root "/", whose letter is "/"; paths are byte strings.
namespace vantelo {

inline constexpr char kRootDrive = '/';

// A folder that cannot be read: "I/O エラー (n)" with the system's error
// number, and the folder, when known, for the error box's second line.
class IoError : public std::runtime_error {
public:
  explicit IoError(int error, std::string folder = {});
  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] const std::string& folder() const { return folder_; }

private:
  int error_;
  std::string folder_;
};

// The lists hold the one drive, the root: asking them for another is the
// error of a drive that is not there.
inline void requireRootDrive(char drive) {
  if (drive != kRootDrive) throw IoError(ENODEV);
}

// folder and name joined by "/", with no second "/" when folder already
// ends in one, as the root does.
[[nodiscard]] std::string joinPath(const std::string& folder, const std::string& name);

// The full, plain form of a folder path: absolute (relative paths are taken
// from the current directory), no "." or ".." steps, no "/" at the end but
// for the root.
[[nodiscard]] std::string plainFolder(const std::string& path);

// The folders from the root down to folder itself: "/", "/a", "/a/b".
[[nodiscard]] std::vector<std::string> foldersDownTo(const std::string& folder);

// True when name matches mask, "*" standing for any run of characters and
// "?" for one, ASCII letters compared without regard to case.
[[nodiscard]] bool matchesMask(const std::string& name, const std::string& mask);

// The names of folder's subfolders, sorted by name; hidden ones (a leading
// ".") left out. Throws IoError when the folder cannot be read.
[[nodiscard]] std::vector<std::string> subfolderNames(const std::string& folder);

// The names of the ordinary files in folder that match mask, sorted by
// name; hidden ones left out. Throws IoError when the folder cannot be read.
[[nodiscard]] std::vector<std::string> fileNames(const std::string& folder, const std::string& mask);

}  // namespace vantelo
