#include "wave/output_file.h"

#include <bit>
#include <cerrno>
#include <fcntl.h>

#include "platform/error_text.h"
#include "platform/replaceable.h"
#include "platform/same_entry.h"
#include "wave/messages.h"

namespace vantelo {
namespace {

// Where the two size fields lie: the RIFF size in the first header bytes,
// the data size in the last four bytes of the data chunk header.
constexpr std::int64_t kRiffSizeOffset = 4;
constexpr std::int64_t kRiffSizeExcludes = 8;  // the RIFF id and the size itself

void putLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

OutputFile OutputFile::toStream(FileHandle handle, FileOps& files) {
  OutputFile output;
  output.files_ = &files;
  output.stream_.reset(::fcntl(handle, F_DUPFD_CLOEXEC, 0));
  return output;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::move(other.file_);
    existing_ = std::move(other.existing_);
    stream_ = std::move(other.stream_);
    files_ = other.files_;
    written_ = other.written_;
    failed_ = other.failed_;
    error_ = other.error_;
    nameTaken_ = other.nameTaken_;
    declined_ = other.declined_;
    flush_ = other.flush_;
    dataStart_ = other.dataStart_;
    statedDataSize_ = other.statedDataSize_;
    other.written_ = 0;
    other.dataStart_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::write(const void* bytes, std::size_t size) {
  const FileHandle handle = stream_.isOpen() ? stream_.get() : file_.handle();
  if (handle < 0 || failed_) return false;
  errno = 0;
  const std::int64_t done = files_->write(handle, bytes, size);
  written_ += done;
  failed_ = done != static_cast<std::int64_t>(size);
  if (failed_) error_ = errno != 0 ? errno : EIO;
  return !failed_;
}

void OutputFile::headerWritten(std::int64_t dataStart, std::uint32_t statedDataSize) {
  dataStart_ = dataStart;
  statedDataSize_ = statedDataSize;
}

bool OutputFile::close(End end) {
  if (stream_.isOpen()) {
    stream_.reset();
    return true;
  }
  if (!file_.isOpen()) return true;
  bool ok = true;
  errno = 0;
  if (written_ == 0 || dataStart_ < 0) {
    // Nothing, or no whole header: no wave file to put in the output's place.
    ok = written_ == 0;
    file_.discard();
  } else if (end == End::Failed && file_.replacing()) {
    // The user agreed to a repaired copy in the earlier file's place, not a fragment.
    file_.discard();
  } else {
    std::int64_t sampleBytes = written_ - dataStart_;
    sampleBytes -= sampleBytes % 2;
    const FileHandle handle = file_.handle();
    if (dataStart_ + sampleBytes != written_) ok = files_->truncate(handle, dataStart_ + sampleBytes);
    if (ok && sampleBytes != statedDataSize_) {
      std::uint8_t riffSize[4];
      std::uint8_t dataSize[4];
      putLe32(riffSize, static_cast<std::uint32_t>(dataStart_ + sampleBytes - kRiffSizeExcludes));
      putLe32(dataSize, static_cast<std::uint32_t>(sampleBytes));
      ok = writeAt(handle, kRiffSizeOffset, riffSize, 4) && writeAt(handle, dataStart_ - 4, dataSize, 4);
    }
    // A header that claims more than the file holds never takes the name.
    if (ok) {
      ok = files_->commit(file_, flush_);
      nameTaken_ = !ok && errno == EEXIST;
    } else {
      file_.discard();
    }
    if (!ok && error_ == 0) error_ = errno != 0 ? errno : EIO;
  }
  existing_.reset();
  written_ = 0;
  failed_ = false;
  dataStart_ = -1;
  return ok;
}

OutputFile openOutputFile(const std::string& path, Messenger& messenger, const std::string& input, FileOps& files) {
  // Each failure is told with the error number its call left, taken at
  // once: the question in between may change errno.
  const auto failed = [&](int error) {
    messenger.fileMessageBox(path, error, text::kOpenFailed, Buttons::Ok);
    return OutputFile(false, error);
  };
  errno = 0;  // a call that fails without setting it is told with none
  // What no answer could make replaceable is refused before the question.
  if (!canTakeTheName(path)) return failed(errno);
  UniqueFile existing;
  std::optional<FileId> agreed;
  if (fileExists(path)) {
    if (messenger.fileMessageBox(path, 0, text::kOverwrite, Buttons::YesNo) == Answer::No) return OutputFile(true, 0);
    existing.reset(openExclusiveWrite(path));
    if (!existing.isOpen()) return failed(errno);
    // Where letter case is ignored, the input under another spelling: the
    // lock does not see it, since each spelling may be a file of its own to
    // the system (exFAT through FUSE).
    if (!input.empty() && sameEntryOtherSpelling(input, path)) return failed(kErrorNamesInput);
    // The file the user agreed to replace, and no other.
    agreed = fileIdOf(existing.get());
  }
  ReplacementFile file = ReplacementFile::create(path, agreed, files);
  if (!file.isOpen()) return failed(errno);
  return OutputFile(std::move(file), std::move(existing));
}

bool writeHeaderCopy(OutputFile& output, const WaveInfo& info) {
  // The sizes of the complete output: the samples that the pass writes (an
  // odd last byte of the input is no sample), and no chunk but fmt and data.
  // A file that can be seen while it is written states no samples until its
  // close states what it holds: a kill never leaves it claiming more.
  const std::uint32_t dataSize =
      output.headerStatesWholePass() ? static_cast<std::uint32_t>(info.sampleCount) * 2 : 0;
  const std::int64_t dataStart = std::int64_t{28} + info.fmtSize();
  std::array<std::uint8_t, 20> header = info.headerBytes;
  std::array<std::uint8_t, 8> dataHeader = info.dataHeader;
  putLe32(&header[kRiffSizeOffset], static_cast<std::uint32_t>(dataStart + dataSize - kRiffSizeExcludes));
  putLe32(&dataHeader[4], dataSize);
  const bool ok = output.write(header.data(), header.size()) && output.write(info.fmtBody.data(), info.fmtSize()) &&
                  output.write(dataHeader.data(), dataHeader.size());
  if (ok) output.headerWritten(dataStart, dataSize);
  return ok;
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

bool closeOutputFile(OutputFile& output, OutputFile::End end) { return output.close(end); }

}  // namespace vantelo
