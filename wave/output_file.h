#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/replacement_file.h"
#include "wave/wave_info.h"

namespace vantelo {

// The removal pass's output: the input's header parts, then the repaired
// samples. It is written as a new file beside the output's name and takes
// that name only when it is closed, so that an earlier file of that name is
// at every instant either whole or replaced by a complete wave file: a pass
// that is killed leaves it as it was. It replaces nothing but the earlier
// file the user agreed to overwrite. Its header always tells the truth: the
// RIFF size is the file's length less 8 and the data size the number of
// sample bytes that follow, also after a stop or a failed write, and, where
// the new file shows under a hidden name while it is written, at every
// instant.
//
// An output may instead go straight to an open descriptor (standard output,
// a pipe), which cannot be rewritten: its header states the sizes of the
// whole pass from the start.
class OutputFile {
public:
  OutputFile() = default;
  // The new file, and (when a file of the output's name exists) that file,
  // held open with its exclusive lock until it is replaced: so the input
  // cannot be opened when the output names it. Written through the
  // operations file was made with.
  OutputFile(ReplacementFile file, UniqueFile existing)
      : file_(std::move(file)), existing_(std::move(existing)), files_(&file_.files()) {}
  // Writes to a copy of handle, through files; the caller keeps its own.
  [[nodiscard]] static OutputFile toStream(FileHandle handle, FileOps& files = systemFileOps());

  // How the pass that wrote the output ended: a failed pass (a failed read
  // or write, an error) does not put its fragment in an earlier file's place.
  enum class End { Kept, Failed };

  OutputFile(OutputFile&&) noexcept = default;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();  // closes as closeOutputFile does

  [[nodiscard]] bool isOpen() const { return file_.isOpen() || stream_.isOpen(); }

  // Writes size bytes behind what was written; false when the write failed
  // or fell short. After a failed write nothing more goes to the file: it
  // ends there.
  [[nodiscard]] bool write(const void* bytes, std::size_t size);
  // The whole header copy is written: the samples start at dataStart and
  // the header states statedDataSize bytes of them.
  void headerWritten(std::int64_t dataStart, std::uint32_t statedDataSize);
  // Whether the header may state the sizes of the whole pass from the
  // start: no one sees the file before it is closed, or it is a stream that
  // cannot be rewritten. Otherwise it states no samples until the close.
  [[nodiscard]] bool headerStatesWholePass() const { return stream_.isOpen() || !file_.namedWhileWritten(); }

  // The system's error number of the open, the write or the close that
  // failed; 0 while none has (or the failure gave none).
  [[nodiscard]] int error() const { return error_; }
  // Whether openOutputFile opened nothing because the user would not
  // overwrite the file of the output's name; otherwise a closed output from
  // it is one whose open failed.
  [[nodiscard]] bool declined() const { return declined_; }
  // Whether the close flushes the file to the disk before it takes the
  // output's name (and the folder after); it does unless told otherwise.
  void flushOnClose(bool flush) { flush_ = flush; }

  // Whether the close found the output's name taken by a file that
  // appeared while the pass ran, and left it there.
  [[nodiscard]] bool nameTaken() const { return nameTaken_; }

  // Ends the output. With nothing written, an earlier file of its name is
  // left as it was, and so it is when the header copy was not written whole
  // (there is no wave file to give), or when a failed pass would replace it.
  // Otherwise the sizes are made to match what was written (a sample cut in
  // half by a failed write is dropped) and the new file, flushed to the
  // disk, takes the output's name. False when that failed.
  bool close(End end = End::Kept);

private:
  friend OutputFile openOutputFile(const std::string& path, Messenger& messenger, const std::string& input,
                                   FileOps& files);
  // A closed output, as openOutputFile gives it when it opened nothing.
  OutputFile(bool declined, int error) : error_(error), declined_(declined) {}

  ReplacementFile file_;
  UniqueFile existing_;
  UniqueFile stream_;
  FileOps* files_ = &systemFileOps();
  std::int64_t written_ = 0;
  bool failed_ = false;
  int error_ = 0;
  bool nameTaken_ = false;
  bool declined_ = false;
  bool flush_ = true;
  std::int64_t dataStart_ = -1;  // -1 until the header copy is whole
  std::uint32_t statedDataSize_ = 0;
};

// Opens the output. When a file of that name exists (a folder does not
// count), asks "書き込みファイルが既に存在します。オーバーライトしますか？"; on No
// returns a closed OutputFile that says it was declined and shows nothing
// more. On Yes the existing file must open for writing (it is not changed
// until the new one replaces it) and must not be the input under another
// spelling of its name (where the file system ignores letter case). When it
// cannot, or is, or the new file cannot be made beside it, shows
// "ファイルのオープンに失敗しました。" with the error number of the call that
// failed, and returns a closed OutputFile whose error() is that number. Every
// message and question is about path. The output is written through files.
[[nodiscard]] OutputFile openOutputFile(const std::string& path, Messenger& messenger,
                                        const std::string& input = {}, FileOps& files = systemFileOps());

// Writes headerBytes, the fmtSize bytes of fmtBody and dataHeader, in three
// writes, with the RIFF size and the data size of a pass that writes every
// sample (or of none, where the output does not state the whole pass from
// the start: the close states the true sizes). False when any of them failed.
[[nodiscard]] bool writeHeaderCopy(OutputFile& output, const WaveInfo& info);

// Writes count 16-bit samples as little-endian bytes in one write; a count
// of 0 writes nothing.
[[nodiscard]] bool writeSamples(OutputFile& output, const std::int16_t* samples, std::size_t count);

// The output a removal writes while automatic naming is on: the input's path
// with everything from its last "." (of the whole path) replaced by "_won.wav".
[[nodiscard]] std::string derivedOutputPath(const std::string& inputPath);

// Closes the output as OutputFile::close does.
bool closeOutputFile(OutputFile& output, OutputFile::End end = OutputFile::End::Kept);

}  // namespace vantelo
