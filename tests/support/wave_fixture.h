#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/pass.h"
#include "platform/message_box.h"

namespace vantelo::test {

// Builds the bytes of a wave file piece by piece, so that each test shows
// exactly the header it is about.
class WaveBuilder {
public:
  WaveBuilder& riffId(std::string id);
  WaveBuilder& waveId(std::string id);
  WaveBuilder& dataId(std::string id);
  WaveBuilder& riffSize(std::uint32_t size);
  WaveBuilder& format(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits);
  // Replaces the fmt chunk body (and so fmtSize) entirely.
  WaveBuilder& fmtBody(std::vector<std::uint8_t> body);
  WaveBuilder& fmtChunkId(std::string id);
  // A whole chunk (id, size, body and a pad byte when odd) between fmt and data.
  WaveBuilder& chunkBeforeData(std::string id, std::vector<std::uint8_t> body, bool pad = true);
  // Raw bytes between fmt and data.
  WaveBuilder& bytesBeforeData(std::vector<std::uint8_t> bytes);
  WaveBuilder& samples(std::vector<std::int16_t> samples);
  // States this data size instead of the samples' byte count.
  WaveBuilder& dataSize(std::uint32_t size);
  // Raw bytes after the data chunk.
  WaveBuilder& trailer(std::vector<std::uint8_t> bytes);

  [[nodiscard]] std::vector<std::uint8_t> build() const;
  // Offset of the first sample in what build() gives.
  [[nodiscard]] std::size_t dataOffset() const;
  // The header parts an output file starts with: 20 bytes, fmt body, data header.
  [[nodiscard]] std::vector<std::uint8_t> headerCopy() const;

private:
  std::string riffId_ = "RIFF", waveId_ = "WAVE", fmtId_ = "fmt ", dataId_ = "data";
  std::uint32_t riffSize_ = 0;
  bool riffSizeSet_ = false;
  std::vector<std::uint8_t> fmt_ = pcmFmt(1, 2, 16);
  std::vector<std::uint8_t> between_;
  std::vector<std::int16_t> samples_;
  std::uint32_t dataSize_ = 0;
  bool dataSizeSet_ = false;
  std::vector<std::uint8_t> trailer_;

  static std::vector<std::uint8_t> pcmFmt(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits);
};

void putLe16(std::vector<std::uint8_t>& out, std::uint16_t v);
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v);

// An output file's bytes with the sizes its header must state: the RIFF
// size is the length less 8, the data size the bytes behind the data chunk
// header (which ends 28 + fmtSize bytes in).
[[nodiscard]] std::vector<std::uint8_t> withTrueSizes(std::vector<std::uint8_t> output);

void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::vector<std::uint8_t> readFileBytes(const std::string& path);
[[nodiscard]] std::vector<std::uint8_t> sampleBytes(const std::vector<std::int16_t>& samples);

// Records every report and message of a pass, in order, as trace lines
// ("mode remove", "range 10", "count 0", "position 3", "message 終了しました。",
// "question ... yes"), and answers questions from a script.
class PassRecorder final : public ProgressSink, public Messenger {
public:
  void setMode(PassMode mode) override;
  void setRange(std::int32_t total) override;
  void setPosition(std::int32_t position) override;
  void setCount(std::int32_t count) override;
  Answer messageBox(const std::string& text, Buttons buttons) override;
  Answer fileMessageBox(const std::string& path, int error, const std::string& text, Buttons buttons) override;

  // Answers for the Yes/No questions, in order; No when the script runs out.
  std::deque<Answer> answers;
  // Runs when a question is asked, before it is answered.
  std::function<void()> onQuestion;
  std::vector<std::string> events;
  std::vector<std::string> messages;  // the texts of OK boxes and questions
  std::vector<std::int32_t> positions;
  std::int32_t lastCount = -1;
  // The file and the error number (0: none) the last OK box was told of,
  // where it was told.
  std::string lastPath;
  int lastError = 0;
};

}  // namespace vantelo::test
