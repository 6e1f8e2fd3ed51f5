#include "wave/output_file.h"

#include <bit>

#include "wave/messages.h"

namespace vantelo {

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(const void* bytes, std::size_t size) {
  if (!file_.isOpen()) return false;
  const std::int64_t done = writeFully(file_.get(), bytes, size);
  written_ += done;
  return done == static_cast<std::int64_t>(size);
}

bool OutputFile::close() {
  if (!file_.isOpen()) return true;
  bool ok = true;
  // With nothing written, an existing file keeps its content in full.
  if (written_ > 0) ok = truncateAt(file_.get(), written_);
  file_.reset();
  written_ = 0;
  return ok;
}

OutputFile openOutputFile(const std::string& path, Messenger& messenger) {
  if (fileExists(path)) {
    if (messenger.messageBox(text::kOverwrite, Buttons::YesNo) == Answer::No) return OutputFile();
    FileHandle handle = openExclusiveWrite(path);
    if (handle < 0) messenger.messageBox(text::kOpenFailed, Buttons::Ok);
    return OutputFile(handle);
  }
  FileHandle handle = createExclusive(path);
  if (handle < 0) messenger.messageBox(text::kOpenFailed, Buttons::Ok);
  return OutputFile(handle);
}

bool writeHeaderCopy(OutputFile& output, const WaveInfo& info) {
  return output.write(info.headerBytes.data(), info.headerBytes.size()) &&
         output.write(info.fmtBody.data(), info.fmtSize()) &&
         output.write(info.dataHeader.data(), info.dataHeader.size());
}

bool writeSamples(OutputFile& output, const std::int16_t* samples, std::size_t count) {
  static_assert(std::endian::native == std::endian::little,
                "samples are written straight from memory as little-endian bytes");
  if (count == 0) return true;
  return output.write(samples, count * sizeof(std::int16_t));
}

std::string derivedOutputPath(const std::string& inputPath) {
  const auto dot = inputPath.rfind('.');
  return (dot == std::string::npos ? inputPath : inputPath.substr(0, dot)) + "_won.wav";
}

bool closeOutputFile(OutputFile& output) { return output.close(); }

}  // namespace vantelo
