/*
 * Opens an input path, reporting a failed open through the messenger, and feeds the handle to
 * parseWaveHeader through a ByteSource adapter, which passes on reads and stop requests.
 */
#include "wave/wave_reader.h"

#include <cerrno>

#include "wave/messages.h"
#include "wave/wave_header.h"

namespace vantelo {
namespace {

class FileByteSource final : public ByteSource {
public:
  FileByteSource(FileHandle handle, const std::function<bool()>& stop, FileOps& files)
      : handle_(handle), stop_(stop), files_(files) {}
  std::int64_t size() override { return seekToEnd(handle_); }
  std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    // parseWaveHeader builds its read error text from errno, so a refusal made here has to set it
    // too.
    if (offset < 0) {
      errno = EINVAL;
      return -1;
    }
    return files_.read(handle_, offset, out.data(), out.size());
  }
  bool stopRequested() override { return stop_ && stop_(); }

private:
  FileHandle handle_;
  // Held by reference: the function must outlive this source. An empty one means no stop is ever
  // requested.
  const std::function<bool()>& stop_;
  FileOps& files_;
};

}  // namespace

bool isWaveFileName(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  // Four characters from the last dot: "a.WAV" and "a.wave" both pass, "a.wav.bak" does not.
  std::string piece = path.substr(dot, 4);
  for (char& c : piece) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return piece == ".wav";
}

FileHandle openInputFile(const std::string& path, Messenger& messenger, int* error) {
  FileHandle handle = openExclusiveRead(path);
  if (handle < 0) {
    // Saved first, since later calls may change errno.
    const int reason = errno;
    if (error != nullptr) *error = reason;
    messenger.fileMessageBox(path, reason, text::kOpenFailed, Buttons::Ok);
  }
  return handle;
}

bool readWaveInfo(const std::string& path, WaveInfo& info, Messenger& messenger, HeaderLayout layout,
                  std::string* reason, const std::function<bool()>& stopRequested, FileOps& files) {
  UniqueFile file(openInputFile(path, messenger));
  // The user has already been told; *reason stays unset.
  if (!file.isOpen()) return false;
  return readWaveInfoFrom(file.get(), info, layout, reason, stopRequested, files);
}

bool readWaveInfoFrom(FileHandle file, WaveInfo& info, HeaderLayout layout, std::string* reason,
                      const std::function<bool()>& stopRequested, FileOps& files) {
  FileByteSource source(file, stopRequested, files);
  return parseWaveHeader(source, info, layout, reason);
}

}  // namespace vantelo
