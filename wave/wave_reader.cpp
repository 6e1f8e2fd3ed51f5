#include "wave/wave_reader.h"

#include <cerrno>

#include "wave/messages.h"
#include "wave/wave_header.h"

namespace vantelo {
namespace {

class FileByteSource final : public ByteSource {
public:
  explicit FileByteSource(FileHandle handle) : handle_(handle) {}
  std::int64_t size() override { return seekToEnd(handle_); }
  std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    return readFullyAt(handle_, offset, out.data(), out.size());
  }

private:
  FileHandle handle_;
};

}  // namespace

bool isWaveFileName(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string piece = path.substr(dot, 4);
  for (char& c : piece) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return piece == ".wav";
}

FileHandle openInputFile(const std::string& path, Messenger& messenger) {
  FileHandle handle = openExclusiveRead(path);
  if (handle < 0) {
    const int error = errno;
    messenger.fileMessageBox(path, error, text::kOpenFailed, Buttons::Ok);
  }
  return handle;
}

bool readWaveInfo(const std::string& path, WaveInfo& info, Messenger& messenger, HeaderLayout layout,
                  std::string* reason) {
  UniqueFile file(openInputFile(path, messenger));
  if (!file.isOpen()) return false;
  FileByteSource source(file.get());
  return parseWaveHeader(source, info, layout, reason);
}

}  // namespace vantelo
