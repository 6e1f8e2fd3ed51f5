#pragma once

#include <string>
#include <vector>

namespace vantelo::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// The whole content of a file as text (empty when it cannot be read).
[[nodiscard]] std::string readText(const std::string& path);
// Writes text as the whole content of a file.
void writeText(const std::string& path, const std::string& text);

// The number of descriptors this process has open.
[[nodiscard]] int openDescriptorCount();

// The names in a folder, hidden ones included, in order.
[[nodiscard]] std::vector<std::string> namesIn(const std::string& folder);

}  // namespace vantelo::test
