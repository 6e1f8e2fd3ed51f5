#include "engine/pass.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "engine/block_writer.h"
#include "engine/click_scan.h"
#include "platform/file.h"
#include "wave/messages.h"
#include "wave/output_file.h"
#include "wave/wave_reader.h"

namespace vantelo {
namespace {

constexpr std::ptrdiff_t kBlockEnd = kHistorySlots + kBlockSamples;
constexpr std::ptrdiff_t kBufferSlots = kBlockEnd + kLookaheadSlots;
constexpr int kChannels = 2;

// The samples of the input, read block by block into the pass's buffer.
// Slot 40 + m holds sample blockStart + m; the history slots carry the
// repaired tail of the previous block, the lookahead slots the first two
// samples of the next. Slots behind the last sample of the data hold 0, so
// the last two samples are tested against a next neighbour of 0, like the
// zero history before the first one; bytes after the data are never read.
// A removal keeps two such buffers and takes turns with them, so that one
// block can be written while the next is read and tested.
class SampleStream {
public:
  SampleStream(FileHandle input, std::int64_t sampleCount, int buffers)
      : input_(input), unread_(sampleCount), slots_(static_cast<std::size_t>(buffers) * kBufferSlots, 0) {}

  std::int16_t* slots() { return slots_.data() + current_ * kBufferSlots; }

  // Reads the samples of the block that starts now. False on an I/O error
  // (error() then tells which) or when the file ends before its data does.
  [[nodiscard]] bool readBlock() {
    std::int16_t* x = slots();
    const std::ptrdiff_t first = started_ ? kHistorySlots + kLookaheadSlots : kHistorySlots;
    const std::int64_t want = std::min<std::int64_t>(kBufferSlots - first, unread_);
    started_ = true;
    const std::int64_t bytes = want * static_cast<std::int64_t>(sizeof(std::int16_t));
    if (want > 0) {
      const std::int64_t got = readFully(input_, x + first, static_cast<std::size_t>(bytes));
      error_ = got < 0 ? errno : 0;
      if (got != bytes) return false;
    }
    unread_ -= want;
    std::fill(x + first + want, x + kBufferSlots, std::int16_t{0});
    return true;
  }

  // The error number of the read that failed; 0 when the file ended early.
  [[nodiscard]] int error() const { return error_; }

  // Moves on to the next buffer (the same one when there is only one) and
  // carries the history and the lookahead to its front.
  void carry() {
    const std::int16_t* done = slots();
    current_ = (current_ + 1) % (static_cast<std::ptrdiff_t>(slots_.size()) / kBufferSlots);
    std::copy(done + kBlockSamples, done + kBufferSlots, slots());
  }

private:
  FileHandle input_;
  std::int64_t unread_;
  int error_ = 0;
  bool started_ = false;
  std::ptrdiff_t current_ = 0;
  std::vector<std::int16_t> slots_;
};

// The messages of the output's open are about the output file. A failed open
// is told straight after the call that failed, on this thread, so errno
// still holds its reason.
class OutputMessages final : public Messenger {
public:
  OutputMessages(Messenger& messenger, const std::string& path) : messenger_(messenger), path_(path) {}
  Answer messageBox(const std::string& text, Buttons buttons) override {
    return messenger_.fileMessageBox(path_, buttons == Buttons::Ok ? errno : 0, text, buttons);
  }
  Answer fileMessageBox(const std::string& path, int error, const std::string& text, Buttons buttons) override {
    return messenger_.fileMessageBox(path, error, text, buttons);
  }

private:
  Messenger& messenger_;
  const std::string& path_;
};

}  // namespace

PassResult runPass(const PassRequest& request, const std::function<bool()>& stopRequested, ProgressSink& sink,
                   Messenger& messenger) {
  const bool removing = request.mode == PassMode::Remove;
  // Messages name the file they are about: the output for a write failure,
  // the input otherwise.
  auto tell = [&](const std::string& path, int error, const char* text) {
    messenger.fileMessageBox(path, error, text, Buttons::Ok);
  };

  sink.setMode(request.mode);
  if (!isWaveFileName(request.inputPath)) {
    tell(request.inputPath, 0, text::kNotWaveName);
    return {PassOutcome::Refused, 0};
  }
  WaveInfo info;
  std::string reason;
  if (!readWaveInfo(request.inputPath, info, messenger, request.layout, &reason)) {
    tell(request.inputPath, 0, text::kUnsupportedWave);
    return {PassOutcome::Refused, 0, std::move(reason)};
  }

  OutputFile output;
  if (removing) {
    OutputMessages aboutOutput(messenger, request.outputPath);
    output = openOutputFile(request.outputPath, aboutOutput);
    if (!output.isOpen()) return {PassOutcome::NotOpened, 0};
  }
  UniqueFile input(openInputFile(request.inputPath, messenger));
  if (!input.isOpen()) {
    closeOutputFile(output);  // nothing written: the output is left as it was
    return {PassOutcome::NotOpened, 0};
  }

  std::int32_t count = 0;
  int readError = 0;  // of a failed read of the samples
  // Full blocks of a removal go to disk on the writer's thread.
  std::optional<BlockWriter> writer;
  // Every way out past this point lets the writer finish, then closes the
  // input, then the output.
  auto finish = [&](PassOutcome outcome, const char* message) -> PassResult {
    if (writer) {
      // A write that failed earlier is what the user must hear of.
      if (!writer->wait()) {
        outcome = PassOutcome::WriteFailed;
        message = text::kWriteFailed;
      }
      writer.reset();
    }
    input.reset();
    // A cut that fails would leave old bytes behind the new content.
    if (!closeOutputFile(output) && (outcome == PassOutcome::Completed || outcome == PassOutcome::Stopped)) {
      outcome = PassOutcome::WriteFailed;
      message = text::kWriteFailed;
    }
    const bool aboutOutput = outcome == PassOutcome::WriteFailed;
    tell(aboutOutput ? request.outputPath : request.inputPath, outcome == PassOutcome::ReadFailed ? readError : 0,
         message);
    return {outcome, count};
  };

  if (!seekTo(input.get(), info.dataOffset)) {
    readError = errno;
    return finish(PassOutcome::ReadFailed, text::kReadFailed);
  }
  if (removing && !writeHeaderCopy(output, info)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);

  const std::int64_t n = info.sampleCount;
  const std::int64_t interval = n / kPositionReports;
  // Fewer than 300 samples report every position, 0 included.
  const std::int64_t reportStep = std::max<std::int64_t>(interval, 1);
  std::int64_t nextReport = interval;

  sink.setRange(info.sampleCount);
  if (request.clicks) request.clicks->passStarted(sampleRateOf(info));
  const ClickThresholds thresholds = thresholdsFor(request.sensitivity);
  if (removing && n >= kBlockSamples) writer.emplace(output);
  SampleStream stream(input.get(), n, writer ? 2 : 1);
  std::int16_t* x = stream.slots();
  sink.setCount(0);

  std::int64_t i = 0;
  std::ptrdiff_t k = kHistorySlots;
  while (i < n) {
    if (k == kHistorySlots && !stream.readBlock()) {
      readError = stream.error();
      return finish(PassOutcome::ReadFailed, text::kReadFailed);
    }

    // Test up to the next event: the end of the data, of the block, or a position report.
    const std::int64_t last = std::min({n - 1, i + (kBlockEnd - 1 - k), nextReport});
    const std::ptrdiff_t end = k + static_cast<std::ptrdiff_t>(last - i) + 1;
    for (std::ptrdiff_t s = findClick(x, k, end, thresholds); s < end; s = findClick(x, s + 1, end, thresholds)) {
      ++count;
      sink.setCount(count);
      const std::int16_t before = x[s];
      repairClick(x, s, kChannels);
      if (request.clicks) request.clicks->clickFound(static_cast<std::int32_t>(i + (s - k)), before, x[s]);
    }
    i = last;
    k = end;

    if (k == kBlockEnd) {
      // The previous block's write ends the pass here if it failed, as it
      // would have had it been written in place.
      if (writer && !writer->wait()) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
      // A stop is seen only here; the block in hand is not written.
      if (stopRequested && stopRequested()) return finish(PassOutcome::Stopped, text::kFinished);
      if (writer) writer->submit(x + kHistorySlots, kBlockSamples);
      stream.carry();
      x = stream.slots();
      k = kHistorySlots;
    }
    if (i == nextReport) {
      sink.setPosition(static_cast<std::int32_t>(i));
      nextReport += reportStep;
    }
    ++i;
  }

  if (writer && !writer->wait()) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
  if (removing && !writeSamples(output, x + kHistorySlots, static_cast<std::size_t>(k - kHistorySlots))) {
    return finish(PassOutcome::WriteFailed, text::kWriteFailed);
  }
  sink.setPosition(info.sampleCount);
  return finish(PassOutcome::Completed, text::kFinished);
}

}  // namespace vantelo
