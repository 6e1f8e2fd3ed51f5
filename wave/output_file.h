#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/message_box.h"
#include "wave/wave_info.h"

namespace vantelo {

// The removal pass's output: the input's header parts copied byte for byte,
// then the repaired samples. Notes how far it has written, because closing
// cuts the file there and only when something was written.
class OutputFile {
public:
  OutputFile() = default;
  explicit OutputFile(FileHandle handle) : file_(handle) {}
  OutputFile(OutputFile&&) noexcept = default;
  OutputFile& operator=(OutputFile&&) noexcept = default;
  ~OutputFile();  // closes as closeOutputFile does

  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  [[nodiscard]] FileHandle handle() const { return file_.get(); }

  // Writes size bytes; false when the write failed or fell short.
  [[nodiscard]] bool write(const void* bytes, std::size_t size);
  // When anything was written, cuts the file at the end of the last byte
  // written (nothing of an earlier file remains behind); then closes it.
  // False when the cut failed.
  bool close();

private:
  UniqueFile file_;
  std::int64_t written_ = 0;
};

// Opens or creates the output. When a file of that name exists (a folder
// does not count), asks "書き込みファイルが既に存在します。オーバーライトしますか？";
// on No returns a closed OutputFile and shows nothing more. An existing file
// is opened at its start and not emptied. A failed open or creation shows
// "ファイルのオープンに失敗しました。".
[[nodiscard]] OutputFile openOutputFile(const std::string& path, Messenger& messenger);

// Writes headerBytes, the fmtSize bytes of fmtBody and dataHeader, in three
// writes. False when any of them failed.
[[nodiscard]] bool writeHeaderCopy(OutputFile& output, const WaveInfo& info);

// Writes count 16-bit samples as little-endian bytes in one write; a count
// of 0 writes nothing.
[[nodiscard]] bool writeSamples(OutputFile& output, const std::int16_t* samples, std::size_t count);

// The output a removal writes while automatic naming is on: the input's path
// with everything from its last "." (of the whole path) replaced by "_won.wav".
[[nodiscard]] std::string derivedOutputPath(const std::string& inputPath);

// Closes the output as OutputFile::close does.
bool closeOutputFile(OutputFile& output);

}  // namespace vantelo
