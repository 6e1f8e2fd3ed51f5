#include "engine/pass.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/pass_run.h"
#include "platform/error_text.h"
#include "platform/file.h"
#include "wave/messages.h"
#include "wave/output_file.h"
#include "wave/wave_reader.h"

namespace vantelo {
namespace detail {

PassResult Pass::run() {
  try {
    return body();
  } catch (const CallerError& e) {
    cleanUp(OutputFile::End::Failed);
    std::rethrow_exception(e.error);
  } catch (...) {
    // Out of memory, here or carried back from the worker: the pass ends
    // as the failure it comes closest to.
    if (finished_) throw;
    return endAsNearestFailure(errorNumberOf(std::current_exception()));
  }
}

int Pass::errorNumberOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (...) {
    return 0;
  }
}

PassResult Pass::endAsNearestFailure(int error) {
  return stage_ == Stage::Writing ? finish(PassOutcome::WriteFailed, text::kWriteFailed, error)
                                  : finish(PassOutcome::ReadFailed, text::kReadFailed, error);
}

// Messages name the file they are about, an output for a write failure and
// the input otherwise, with the system's error number where a call failed.
void Pass::tell(const std::string& path, const char* text, int error) {
  messenger_.fileMessageBox(path, error, text, Buttons::Ok);
}

// Lets the worker finish with the buffers, then closes the input, then the
// difference, then the output. The output whose close failed, or null.
const OutputFile* Pass::cleanUp(OutputFile::End end) {
  ring_.reset();
  split_.reset();
  input_.reset();
  differenceWriter_.reset();
  const bool differenceClosed = closeOutputFile(difference_, end);
  if (!closeOutputFile(output_, end)) return &output_;
  return differenceClosed ? nullptr : &difference_;
}

PassResult Pass::finish(PassOutcome outcome, const char* message, int error) {
  finished_ = true;
  const OutputFile* failed = differenceFailed_ ? &difference_ : &output_;
  // A write that failed earlier is what the user must hear of.
  if (ring_ && ring_->waitForWrites()) {
    outcome = PassOutcome::WriteFailed;
    message = text::kWriteFailed;
    failed = &output_;
    if (const std::exception_ptr raised = ring_->takeWriteError()) error = errorNumberOf(raised);
  }
  // A failed pass does not put its fragments in the place of earlier files.
  const bool passFailed = outcome == PassOutcome::ReadFailed || outcome == PassOutcome::WriteFailed;
  // A commit that fails leaves the earlier file in place: no output. One
  // that finds a file that appeared meanwhile under the output's name
  // leaves that file, and the output could not be had.
  const OutputFile* notCommitted = cleanUp(passFailed ? OutputFile::End::Failed : OutputFile::End::Kept);
  if (notCommitted != nullptr && (outcome == PassOutcome::Completed || outcome == PassOutcome::Stopped)) {
    outcome = notCommitted->nameTaken() ? PassOutcome::OpenFailed : PassOutcome::WriteFailed;
    message = notCommitted->nameTaken() ? text::kOpenFailed : text::kWriteFailed;
    failed = notCommitted;
  }
  if (outcome != PassOutcome::WriteFailed && outcome != PassOutcome::OpenFailed) {
    tell(request_.inputPath, message, error);
    return {outcome, count_, {}, error};
  }
  if (failed->error() != 0) error = failed->error();
  tell(failed == &difference_ ? request_.differencePath : request_.outputPath, message, error);
  return {outcome, count_, {}, error};
}

// The reason of a failed read: the system's, or, where the read met the
// end of the file before the end of the data, that the file became shorter
// after its header was read (another program cut it).
int Pass::readFailureReason(int error) const {
  if (error == 0 && input_.isOpen() && fileLength(input_.get()) < dataEnd_) return kErrorFileShrank;
  return error;
}

PassResult Pass::readFailed(int error) {
  return finish(PassOutcome::ReadFailed, text::kReadFailed, readFailureReason(error));
}

PassResult Pass::differenceFailed() {
  differenceFailed_ = true;
  return finish(PassOutcome::WriteFailed, text::kWriteFailed);
}

PassResult Pass::body() {
  WaveInfo info;
  if (std::optional<PassResult> ended = open(info)) return std::move(*ended);
  if (request_.repair == RepairMode::Wide) return streamWide(info);
  return streamSpike(info);
}

std::optional<PassResult> Pass::open(WaveInfo& info) {
  sink_.setMode(request_.mode);
  const bool named = request_.inputFile < 0;
  if (named && !isWaveFileName(request_.inputPath)) {
    tell(request_.inputPath, text::kNotWaveName);
    return PassResult{PassOutcome::Refused, 0};
  }
  if (std::optional<PassResult> ended = readHeader(info)) return ended;
  if (removing()) {
    if (std::optional<PassResult> ended = openOutputs()) return ended;
  }
  int openError = 0;
  input_.reset(named ? openInputFile(request_.inputPath, messenger_, &openError) : openGivenInput(&openError));
  if (!input_.isOpen()) {
    // Nothing written: the outputs are left as they were.
    closeOutputFile(difference_);
    closeOutputFile(output_);
    return openFailed(openError);
  }

  if (!seekTo(input_.get(), info.dataOffset)) return finish(PassOutcome::ReadFailed, text::kReadFailed, errno);
  dataEnd_ = info.dataOffset + info.sampleCount * std::int64_t{2};
  if (removing() && !writeHeaderCopy(output_, info)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
  if (difference_.isOpen() && !writeHeaderCopy(difference_, info)) return differenceFailed();

  sink_.setRange(info.sampleCount);
  if (clicks_.wanted()) clicks_.passStarted(sampleRateOf(info));
  return std::nullopt;
}

// Reads and checks the input's header, through an open of the named input
// of its own, closed again before the outputs are opened.
std::optional<PassResult> Pass::readHeader(WaveInfo& info) {
  std::string reason;
  // A stop seen while a long chunk list is walked ends the pass there, as
  // a stop at a block end does.
  bool stopped = false;
  const std::function<bool()> stopInHeader = [&] { return stopped = stopSeen(); };
  FileOps& files = *request_.files;
  bool opened = true;
  int openError = 0;
  bool accepted = false;
  if (request_.inputFile < 0) {
    const UniqueFile header(openInputFile(request_.inputPath, messenger_, &openError));
    opened = header.isOpen();
    accepted = opened && readWaveInfoFrom(header.get(), info, request_.layout, &reason, stopInHeader, files);
  } else {
    accepted = readWaveInfoFrom(request_.inputFile, info, request_.layout, &reason, stopInHeader, files);
  }
  if (accepted) return std::nullopt;
  if (stopped) {
    tell(request_.inputPath, text::kFinished);
    return PassResult{PassOutcome::Stopped, 0};
  }
  // A file that cannot be opened is told as no file this program can
  // process too, but it is not refused for what it holds.
  messenger_.refusalMessageBox(request_.inputPath, reason, text::kUnsupportedWave);
  if (!opened) return openFailed(openError);
  return PassResult{PassOutcome::Refused, 0, std::move(reason)};
}

std::optional<PassResult> Pass::openOutputs() {
  if (request_.outputStream >= 0) {
    output_ = OutputFile::toStream(request_.outputStream, *request_.files);
    if (!output_.isOpen()) {
      tell(request_.outputPath, text::kOpenFailed);
      return openFailed(0);
    }
  } else {
    output_ = openOutputFile(request_.outputPath, messenger_, request_.inputPath, *request_.files);
    output_.flushOnClose(request_.flushOutput);
    if (!output_.isOpen()) return notOpened(output_);
  }
  if (!request_.differencePath.empty()) {
    difference_ = openOutputFile(request_.differencePath, messenger_, request_.inputPath, *request_.files);
    difference_.flushOnClose(request_.flushOutput);
    if (!difference_.isOpen()) {
      closeOutputFile(output_);  // nothing written: left as it was
      return notOpened(difference_);
    }
    differenceWriter_.emplace(difference_);
  }
  stage_ = Stage::Writing;
  return std::nullopt;
}

void Pass::startReports(std::int64_t sampleCount) {
  nextReport_ = sampleCount / kPositionReports;
  // Fewer than 300 samples report every position, 0 included.
  reportStep_ = std::max<std::int64_t>(nextReport_, 1);
}

PassResult Pass::streamSpike(const WaveInfo& info) {
  const std::int64_t n = info.sampleCount;
  const ClickThresholds thresholds = thresholdsFor(request_.sensitivity);
  startReports(n);
  PassWorker* worker = workerFor(n, removing());
  sink_.setCount(0);
  if (!removing() && worker != nullptr) return detectSplit(*worker, info, thresholds);

  const std::ptrdiff_t buffers = BlockRing::buffersFor(n, worker != nullptr);
  ring_.emplace(worker, bufferMemory(worker, buffers), buffers, input_.get(), n, *request_.files);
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
      if (ring_->writeFailedSoFar()) return endWithWriteFailure();
      // A stop is seen only here; the block in hand is not written.
      if (stopSeen()) return finish(PassOutcome::Stopped, text::kFinished);
      ring_->endBlock(removing() ? &output_ : nullptr);
      if (differenceWriter_ && !differenceWriter_->writeBlock(clicks, kBlockSamples)) return differenceFailed();
    }
    reportLastPosition(start, end);
  }
  if (ring_->waitForWrites()) return endWithWriteFailure();
  // The last, partial block, still in hand: none when the data ends at a block end.
  const auto rest = static_cast<std::size_t>(n % kBlockSamples);
  if (removing() && !writeSamples(output_, ring_->block() + kHistorySlots, rest)) {
    return finish(PassOutcome::WriteFailed, text::kWriteFailed);
  }
  if (differenceWriter_ && !differenceWriter_->writeBlock(clicks, rest)) return differenceFailed();
  sink_.setPosition(info.sampleCount);
  return finish(PassOutcome::Completed, text::kFinished);
}

FileHandle Pass::openGivenInput(int* error) {
  const FileHandle handle = duplicateHandle(request_.inputFile);
  if (handle < 0) {
    *error = errno;
    tell(request_.inputPath, text::kOpenFailed, *error);
  }
  return handle;
}

PassResult Pass::endWithWriteFailure() {
  if (const std::exception_ptr raised = ring_->takeWriteError()) std::rethrow_exception(raised);
  return finish(PassOutcome::WriteFailed, text::kWriteFailed);
}

PassResult Pass::detectSplit(PassWorker& worker, const WaveInfo& info, ClickThresholds thresholds) {
  const std::int64_t n = info.sampleCount;
  split_.emplace(worker, bufferMemory(&worker, SplitDetection::kBuffers), input_.get(), info.dataOffset, n, thresholds,
                 *request_.files);
  for (std::int64_t start = 0; start < n; start += kBlockSamples) {
    const SplitDetection::Block block = split_->next();
    if (!block.read) return readFailed(block.error);
    reportClicks(*block.clicks, start, block.end);
    if (block.end == kBlockEnd && stopSeen()) return finish(PassOutcome::Stopped, text::kFinished);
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
void Pass::reportClicks(const std::vector<BlockClick>& clicks, std::int64_t start, std::ptrdiff_t end) {
  for (const BlockClick& c : clicks) {
    const std::int64_t index = start + (c.slot - kHistorySlots);
    reportPositionsBefore(index);
    ++count_;
    sink_.setCount(count_);
    if (clicks_.wanted()) clicks_.clickFound(static_cast<std::int32_t>(index), c.before, c.after);
  }
  reportPositionsBefore(start + (end - kHistorySlots) - 1);
}

void Pass::reportPositionsBefore(std::int64_t index) {
  for (; nextReport_ < index; nextReport_ += reportStep_) sink_.setPosition(static_cast<std::int32_t>(nextReport_));
}

void Pass::reportLastPosition(std::int64_t start, std::ptrdiff_t end) {
  const std::int64_t last = start + (end - kHistorySlots) - 1;
  if (nextReport_ == last) {
    sink_.setPosition(static_cast<std::int32_t>(last));
    nextReport_ += reportStep_;
  }
}

// The worker for a detection of two blocks or more, or a removal long
// enough to write behind: the caller's, or one of its own; none when no
// thread can be had, and the pass does all its work itself.
PassWorker* Pass::workerFor(std::int64_t sampleCount, bool removing) {
  const std::int64_t blocks = (sampleCount + kBlockSamples - 1) / kBlockSamples;
  const std::int64_t needed =
      removing ? (worker_ != nullptr ? worker_->writeBehindBlocks() : PassWorker::kWriteBehindBlocks) : 2;
  if (blocks < needed) return nullptr;
  return anyWorker();
}

// The caller's worker, or one of the pass's own; none when no thread can be
// had.
PassWorker* Pass::anyWorker() {
  if (worker_ != nullptr) return worker_;
  if (ownWorker_) return &*ownWorker_;
  try {
    return &ownWorker_.emplace();
  } catch (const std::system_error&) {
    return nullptr;
  }
}

std::int16_t* Pass::bufferMemory(PassWorker* worker, std::ptrdiff_t buffers) {
  const auto slots = static_cast<std::size_t>(buffers * kBufferSlots);
  if (worker != nullptr) return worker->buffers(slots);
  ownBuffer_.reset(new std::int16_t[slots]);
  return ownBuffer_.get();
}

}  // namespace detail

PassResult runPass(const PassRequest& request, const std::function<bool()>& stopRequested, ProgressSink& sink,
                   Messenger& messenger, PassWorker* worker) {
  return detail::Pass(request, stopRequested, sink, messenger, worker).run();
}

}  // namespace vantelo
