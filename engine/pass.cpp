#include "engine/pass.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/block_ring.h"
#include "engine/block_scan.h"
#include "engine/pass_worker.h"
#include "engine/split_detection.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "wave/messages.h"
#include "wave/output_file.h"
#include "wave/wave_reader.h"

namespace vantelo {
namespace {

// An error raised by the caller's sink or messenger. It ends the pass as it
// is, after the pass has closed its files; errors of the pass's own work
// end it with the message of the failure they come closest to.
struct CallerError {
  std::exception_ptr error;
};

template <class Call>
auto callOut(Call&& call) {
  try {
    return call();
  } catch (...) {
    throw CallerError{std::current_exception()};
  }
}

class GuardedSink final : public ProgressSink {
public:
  explicit GuardedSink(ProgressSink& sink) : sink_(sink) {}
  void setMode(PassMode mode) override { callOut([&] { sink_.setMode(mode); }); }
  void setRange(std::int32_t total) override { callOut([&] { sink_.setRange(total); }); }
  void setPosition(std::int32_t position) override { callOut([&] { sink_.setPosition(position); }); }
  void setCount(std::int32_t count) override { callOut([&] { sink_.setCount(count); }); }

private:
  ProgressSink& sink_;
};

class GuardedMessenger final : public Messenger {
public:
  explicit GuardedMessenger(Messenger& messenger) : messenger_(messenger) {}
  Answer messageBox(const std::string& text, Buttons buttons) override {
    return callOut([&] { return messenger_.messageBox(text, buttons); });
  }
  Answer fileMessageBox(const std::string& path, int error, const std::string& text, Buttons buttons) override {
    return callOut([&] { return messenger_.fileMessageBox(path, error, text, buttons); });
  }

private:
  Messenger& messenger_;
};

// The messages of the output's open are about the output file. A failed
// open is told straight after the call that failed, on this thread, so
// errno holds its reason (or 0, cleared before the open, when that failure
// sets none).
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

class GuardedClicks final : public ClickObserver {
public:
  explicit GuardedClicks(ClickObserver* clicks) : clicks_(clicks) {}
  [[nodiscard]] bool wanted() const { return clicks_ != nullptr; }
  void passStarted(std::uint32_t sampleRate) override { callOut([&] { clicks_->passStarted(sampleRate); }); }
  void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) override {
    callOut([&] { clicks_->clickFound(index, before, after); });
  }

private:
  ClickObserver* clicks_;
};

// One pass: checks, opens, streams, and ends through finish, which closes
// the files in a fixed order on every way out.
class Pass {
public:
  Pass(const PassRequest& request, const std::function<bool()>& stopRequested, ProgressSink& sink,
       Messenger& messenger, PassWorker* worker)
      : request_(request), stopRequested_(stopRequested), sink_(sink), messenger_(messenger), clicks_(request.clicks),
        worker_(worker) {}

  PassResult run() {
    try {
      return body();
    } catch (const CallerError& e) {
      cleanUp(OutputFile::End::Failed);
      std::rethrow_exception(e.error);
    } catch (const std::bad_alloc&) {
      // Out of memory: the pass ends as the failure it comes closest to.
      if (finished_) throw;
      return endAsNearestFailure(ENOMEM);
    } catch (...) {
      if (finished_) throw;
      return endAsNearestFailure(0);
    }
  }

private:
  enum class Stage { Reading, Writing };

  PassResult endAsNearestFailure(int error) {
    return stage_ == Stage::Writing ? finish(PassOutcome::WriteFailed, text::kWriteFailed, error)
                                    : finish(PassOutcome::ReadFailed, text::kReadFailed, error);
  }

  // Messages name the file they are about, the output for a write failure
  // and the input otherwise, with the system's error number where a call
  // failed.
  void tell(const char* text, bool aboutOutput = false, int error = 0) {
    messenger_.fileMessageBox(aboutOutput ? request_.outputPath : request_.inputPath, error, text, Buttons::Ok);
  }

  // Lets the worker finish with the buffers, then closes the input, then
  // the output.
  bool cleanUp(OutputFile::End end) {
    ring_.reset();
    split_.reset();
    input_.reset();
    return closeOutputFile(output_, end);
  }

  PassResult finish(PassOutcome outcome, const char* message, int error = 0) {
    finished_ = true;
    // A write that failed earlier is what the user must hear of.
    if (ring_ && ring_->writeFailed(true)) {
      outcome = PassOutcome::WriteFailed;
      message = text::kWriteFailed;
    }
    const bool failed = outcome == PassOutcome::ReadFailed || outcome == PassOutcome::WriteFailed;
    // A commit that fails leaves the earlier file in place: no output. One
    // that finds a file that appeared meanwhile under the output's name
    // leaves that file, and the output could not be had.
    if (!cleanUp(failed ? OutputFile::End::Failed : OutputFile::End::Kept) &&
        (outcome == PassOutcome::Completed || outcome == PassOutcome::Stopped)) {
      outcome = output_.nameTaken() ? PassOutcome::NotOpened : PassOutcome::WriteFailed;
      message = output_.nameTaken() ? text::kOpenFailed : text::kWriteFailed;
    }
    const bool aboutOutput = outcome == PassOutcome::WriteFailed || outcome == PassOutcome::NotOpened;
    if (aboutOutput && output_.error() != 0) error = output_.error();
    tell(message, aboutOutput, error);
    return {outcome, count_};
  }

  // The reason of a failed read: the system's, or, where the read met the
  // end of the file before the end of the data, that the file became shorter
  // after its header was read (another program cut it).
  int readFailureReason(int error) const {
    if (error == 0 && input_.isOpen() && fileLength(input_.get()) < dataEnd_) return kErrorFileShrank;
    return error;
  }

  // Opens the output, a stream or a file (asking before it overwrites);
  // false, with the user told (or having declined), when it cannot be had.
  bool openOutput() {
    if (request_.outputStream >= 0) {
      output_ = OutputFile::toStream(request_.outputStream);
      if (!output_.isOpen()) tell(text::kOpenFailed, true);
      return output_.isOpen();
    }
    OutputMessages aboutOutput(messenger_, request_.outputPath);
    errno = 0;
    output_ = openOutputFile(request_.outputPath, aboutOutput, request_.inputPath);
    output_.flushOnClose(request_.flushOutput);
    return output_.isOpen();
  }

  // Ends the pass at a failed read of the samples.
  PassResult readFailed(int error) {
    return finish(PassOutcome::ReadFailed, text::kReadFailed, readFailureReason(error));
  }

  PassResult body() {
    const bool removing = request_.mode == PassMode::Remove;
    sink_.setMode(request_.mode);
    if (!isWaveFileName(request_.inputPath)) {
      tell(text::kNotWaveName);
      return {PassOutcome::Refused, 0};
    }
    WaveInfo info;
    std::string reason;
    if (!readWaveInfo(request_.inputPath, info, messenger_, request_.layout, &reason)) {
      tell(text::kUnsupportedWave);
      return {PassOutcome::Refused, 0, std::move(reason)};
    }

    if (removing) {
      if (!openOutput()) return {PassOutcome::NotOpened, 0};
      stage_ = Stage::Writing;
    }
    input_.reset(openInputFile(request_.inputPath, messenger_));
    if (!input_.isOpen()) {
      closeOutputFile(output_);  // nothing written: the output is left as it was
      return {PassOutcome::NotOpened, 0};
    }

    if (!seekTo(input_.get(), info.dataOffset)) return finish(PassOutcome::ReadFailed, text::kReadFailed, errno);
    dataEnd_ = info.dataOffset + info.sampleCount * std::int64_t{2};
    if (removing && !writeHeaderCopy(output_, info)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);

    const std::int64_t n = info.sampleCount;
    sink_.setRange(info.sampleCount);
    if (clicks_.wanted()) clicks_.passStarted(sampleRateOf(info));
    const ClickThresholds thresholds = thresholdsFor(request_.sensitivity);
    nextReport_ = n / kPositionReports;
    // Fewer than 300 samples report every position, 0 included.
    reportStep_ = std::max<std::int64_t>(nextReport_, 1);
    PassWorker* worker = workerFor(n, removing);
    sink_.setCount(0);
    if (!removing && worker != nullptr) return detectSplit(*worker, info, thresholds);

    const std::ptrdiff_t buffers = BlockRing::buffersFor(n, worker != nullptr);
    ring_.emplace(worker, bufferMemory(worker, buffers), buffers, input_.get(), n);
    std::vector<BlockClick>& clicks = blockClicks_;
    for (std::int64_t start = 0; start < n; start += kBlockSamples) {
      if (!ring_->readBlock()) return readFailed(ring_->readError());
      std::int16_t* x = ring_->block();
      const std::ptrdiff_t end = kHistorySlots + static_cast<std::ptrdiff_t>(std::min<std::int64_t>(kBlockSamples, n - start));
      clicks.clear();
      testBlock(x, end, thresholds, clicks);
      reportClicks(clicks, start, end);
      if (end == kBlockEnd) {
        // A block whose write failed ends the pass here, as it would have
        // had it been written in place.
        if (ring_->writeFailed(false)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
        // A stop is seen only here; the block in hand is not written.
        if (stopRequested_ && stopRequested_()) return finish(PassOutcome::Stopped, text::kFinished);
        ring_->endBlock(removing ? &output_ : nullptr);
      }
      reportLastPosition(start, end);
    }
    if (ring_->writeFailed(true)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
    // The last, partial block, still in hand: none when the data ends at a block end.
    if (removing &&
        !writeSamples(output_, ring_->block() + kHistorySlots, static_cast<std::size_t>(n % kBlockSamples))) {
      return finish(PassOutcome::WriteFailed, text::kWriteFailed);
    }
    sink_.setPosition(info.sampleCount);
    return finish(PassOutcome::Completed, text::kFinished);
  }

  PassResult detectSplit(PassWorker& worker, const WaveInfo& info, ClickThresholds thresholds) {
    const std::int64_t n = info.sampleCount;
    split_.emplace(worker, bufferMemory(&worker, SplitDetection::kBuffers), input_.get(), info.dataOffset, n, thresholds);
    for (std::int64_t start = 0; start < n; start += kBlockSamples) {
      const SplitDetection::Block block = split_->next();
      if (!block.read) return readFailed(block.error);
      reportClicks(*block.clicks, start, block.end);
      if (block.end == kBlockEnd && stopRequested_ && stopRequested_()) {
        return finish(PassOutcome::Stopped, text::kFinished);
      }
      reportLastPosition(start, block.end);
    }
    sink_.setPosition(info.sampleCount);
    return finish(PassOutcome::Completed, text::kFinished);
  }

  // Reports the clicks of a tested block, the block that starts at sample
  // start and ends before slot end, in the order the samples were tested:
  // each click after the positions before it, and the positions before the
  // block's last sample. The position of the last sample comes after the
  // stop check at the block's end.
  void reportClicks(const std::vector<BlockClick>& clicks, std::int64_t start, std::ptrdiff_t end) {
    for (const BlockClick& c : clicks) {
      const std::int64_t index = start + (c.slot - kHistorySlots);
      reportPositionsBefore(index);
      ++count_;
      sink_.setCount(count_);
      if (clicks_.wanted()) clicks_.clickFound(static_cast<std::int32_t>(index), c.before, c.after);
    }
    reportPositionsBefore(start + (end - kHistorySlots) - 1);
  }

  void reportPositionsBefore(std::int64_t index) {
    for (; nextReport_ < index; nextReport_ += reportStep_) sink_.setPosition(static_cast<std::int32_t>(nextReport_));
  }

  void reportLastPosition(std::int64_t start, std::ptrdiff_t end) {
    const std::int64_t last = start + (end - kHistorySlots) - 1;
    if (nextReport_ == last) {
      sink_.setPosition(static_cast<std::int32_t>(last));
      nextReport_ += reportStep_;
    }
  }

  // The worker for a detection of two blocks or more, or a removal long
  // enough to write behind: the caller's, or one of its own; none when no
  // thread can be had, and the pass does all its work itself.
  PassWorker* workerFor(std::int64_t sampleCount, bool removing) {
    const std::int64_t blocks = (sampleCount + kBlockSamples - 1) / kBlockSamples;
    const std::int64_t needed =
        removing ? (worker_ != nullptr ? worker_->writeBehindBlocks() : PassWorker::kWriteBehindBlocks) : 2;
    if (blocks < needed) return nullptr;
    if (worker_ != nullptr) return worker_;
    try {
      return &ownWorker_.emplace();
    } catch (const std::system_error&) {
      return nullptr;
    }
  }

  std::int16_t* bufferMemory(PassWorker* worker, std::ptrdiff_t buffers) {
    const auto slots = static_cast<std::size_t>(buffers * kBufferSlots);
    if (worker != nullptr) return worker->buffers(slots);
    ownBuffer_.reset(new std::int16_t[slots]);
    return ownBuffer_.get();
  }

  const PassRequest& request_;
  const std::function<bool()>& stopRequested_;
  GuardedSink sink_;
  GuardedMessenger messenger_;
  GuardedClicks clicks_;
  PassWorker* worker_;

  Stage stage_ = Stage::Reading;
  bool finished_ = false;
  std::int32_t count_ = 0;
  std::int64_t dataEnd_ = 0;  // where the input's samples end
  std::int64_t nextReport_ = 0;
  std::int64_t reportStep_ = 1;
  std::vector<BlockClick> blockClicks_;
  // Declared in the order they go: what the worker works on first (they
  // wait for it), then the worker and the buffers, then the input, then
  // the output.
  OutputFile output_;
  UniqueFile input_;
  std::unique_ptr<std::int16_t[]> ownBuffer_;
  std::optional<PassWorker> ownWorker_;
  std::optional<SplitDetection> split_;
  std::optional<BlockRing> ring_;
};

}  // namespace

PassResult runPass(const PassRequest& request, const std::function<bool()>& stopRequested, ProgressSink& sink,
                   Messenger& messenger, PassWorker* worker) {
  return Pass(request, stopRequested, sink, messenger, worker).run();
}

}  // namespace vantelo
