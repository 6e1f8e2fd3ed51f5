#include "engine/pass.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "engine/click_scan.h"
#include "engine/pass_worker.h"
#include "platform/file.h"
#include "wave/messages.h"
#include "wave/output_file.h"
#include "wave/wave_reader.h"

namespace vantelo {
namespace {

constexpr std::ptrdiff_t kBlockEnd = kHistorySlots + kBlockSamples;
constexpr std::ptrdiff_t kBufferSlots = kBlockEnd + kLookaheadSlots;
// What a block hands the next: its repaired tail as history, and the next
// block's first two samples, read ahead.
constexpr std::ptrdiff_t kCarrySlots = kHistorySlots + kLookaheadSlots;
constexpr int kChannels = 2;
constexpr std::ptrdiff_t kRingBuffers = static_cast<std::ptrdiff_t>(PassWorker::kDepth);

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

// Reads, and in a removal writes, on the worker's thread where there is one,
// else on the pass's own. Tickets of requests carried out at once are done
// from the start.
class IoLane {
public:
  explicit IoLane(PassWorker* worker) : worker_(worker) {
    if (worker_ != nullptr) worker_->beginPass();
  }
  // The worker must be done with the pass's files and buffers before they go.
  ~IoLane() { drain(); }
  IoLane(const IoLane&) = delete;
  IoLane& operator=(const IoLane&) = delete;

  [[nodiscard]] bool threaded() const { return worker_ != nullptr; }

  PassWorker::Ticket submit(const PassWorker::Request& request) {
    if (worker_ != nullptr) return worker_->submit(request);
    PassWorker::execute(request, readBroken_);
    return 0;
  }
  void wait(PassWorker::Ticket ticket) {
    if (worker_ != nullptr) worker_->wait(ticket);
  }
  [[nodiscard]] bool done(PassWorker::Ticket ticket) const { return worker_ == nullptr || worker_->done(ticket); }
  void drain() {
    if (worker_ != nullptr) worker_->waitAll();
  }

private:
  PassWorker* worker_;
  bool readBroken_ = false;
};

// The pass's block buffers, used in turn: block j lies in buffer j mod the
// number of buffers. A buffer holds, in slots 40 and on, the samples of its
// block; its slots 0 to 39 carry the repaired tail of the block before as
// history, and the two slots behind the block the first two samples of the
// next block, read ahead, so that the last two samples of a block are tested
// against their true next neighbours. Slots behind the last sample of the
// data hold 0, so the last two samples meet a next neighbour of 0, like the
// zero history before the first one; bytes after the data are never read.
//
// Reads are sequential: the first takes a block and the two samples behind
// it, every later one the 65536 samples that follow, into slot 42 of its
// buffer. In a detection with a worker, the worker reads as many blocks
// ahead as there are buffers; otherwise the pass reads each block when it is
// due, and in a removal the worker writes the finished blocks behind it.
class BlockRing {
public:
  BlockRing(IoLane& io, std::int16_t* memory, std::ptrdiff_t buffers, FileHandle input, std::int64_t sampleCount,
            bool readAhead)
      : io_(io), slots_(memory), buffers_(buffers), input_(input), unread_(sampleCount), readAhead_(readAhead) {
    std::fill(slots_, slots_ + kHistorySlots, std::int16_t{0});
    if (readAhead_) {
      for (std::ptrdiff_t b = 0; b < buffers_ && unread_ > 0; ++b) requestRead();
    }
  }

  // The number of buffers a pass over sampleCount samples uses.
  static std::ptrdiff_t buffersFor(std::int64_t sampleCount, bool threaded) {
    if (!threaded) return 1;
    return static_cast<std::ptrdiff_t>(std::min<std::int64_t>(kRingBuffers, sampleCount / kBlockSamples + 1));
  }

  std::int16_t* block() { return slots(current()); }

  // Makes the block that starts now ready. False when its read failed or
  // the file ended before its data did.
  [[nodiscard]] bool startBlock() {
    const std::ptrdiff_t b = current();
    if (!readAhead_ && block_ >= reads_ && unread_ > 0) requestRead();
    if (block_ < reads_) {
      io_.wait(readTickets_[b]);
      readError_ = readErrors_[b];
      return readResults_[b] >= 0;
    }
    // Only the two samples carried over are left: zeros behind them.
    std::fill(slots(b) + (block_ == 0 ? kHistorySlots : kCarrySlots), slots(b) + kBufferSlots, std::int16_t{0});
    return true;
  }

  // The block is tested: hands it to be written when output is given,
  // carries the history and the read-ahead samples to the next buffer, and
  // asks for the next read.
  void endBlock(OutputFile* output) {
    const std::ptrdiff_t done = current();
    if (output != nullptr) {
      PassWorker::Request write;
      write.kind = PassWorker::Request::Kind::Write;
      write.output = output;
      write.samples = slots(done) + kHistorySlots;
      write.count = kBlockSamples;
      write.result = &writeResults_[done];
      writeTickets_[done] = io_.submit(write);
      writing_[done] = true;
    }
    ++block_;
    const std::ptrdiff_t next = current();
    // The writer may still hold the next buffer.
    if (writing_[next]) collectWrite(next, true);
    std::copy(slots(done) + kBlockSamples, slots(done) + kBufferSlots, slots(next));
    if (readAhead_ && unread_ > 0) requestRead();
  }

  // The system's error number of the read that failed (0 when the file
  // ended before its data).
  [[nodiscard]] int readError() const { return readError_; }

  // Whether a write handed over has failed, looking at those carried out so
  // far, or with wait at all of them.
  [[nodiscard]] bool writeFailed(bool wait) {
    for (std::ptrdiff_t b = 0; b < buffers_; ++b) {
      if (writing_[b]) collectWrite(b, wait);
    }
    return writeFailed_;
  }

private:
  std::int16_t* slots(std::ptrdiff_t b) { return slots_ + b * kBufferSlots; }
  [[nodiscard]] std::ptrdiff_t current() const { return static_cast<std::ptrdiff_t>(block_ % buffers_); }

  void collectWrite(std::ptrdiff_t b, bool wait) {
    if (wait) {
      io_.wait(writeTickets_[b]);
    } else if (!io_.done(writeTickets_[b])) {
      return;
    }
    writing_[b] = false;
    if (writeResults_[b] == 0) writeFailed_ = true;
  }

  void requestRead() {
    const std::ptrdiff_t b = static_cast<std::ptrdiff_t>(reads_ % buffers_);
    const std::ptrdiff_t first = reads_ == 0 ? kHistorySlots : kCarrySlots;
    const std::int64_t want = std::min<std::int64_t>(kBufferSlots - first, unread_);
    PassWorker::Request read;
    read.kind = PassWorker::Request::Kind::Read;
    read.input = input_;
    read.samples = slots(b) + first;
    read.count = static_cast<std::size_t>(want);
    read.zeroUntil = slots(b) + kBufferSlots;
    read.result = &readResults_[b];
    read.error = &readErrors_[b];
    unread_ -= want;
    ++reads_;
    if (readAhead_) {
      readTickets_[b] = io_.submit(read);
    } else {
      // The pass's own read: the worker, if any, is busy writing.
      PassWorker::execute(read, readBroken_);
      readTickets_[b] = 0;
    }
  }

  IoLane& io_;
  std::int16_t* slots_;
  std::ptrdiff_t buffers_;
  FileHandle input_;
  std::int64_t unread_;
  bool readAhead_;
  bool readBroken_ = false;
  bool writeFailed_ = false;
  std::int64_t block_ = 0;  // the block being tested
  std::int64_t reads_ = 0;  // reads asked for so far; read r fills block r
  PassWorker::Ticket readTickets_[kRingBuffers] = {};
  std::int64_t readResults_[kRingBuffers] = {};
  int readErrors_[kRingBuffers] = {};
  int readError_ = 0;
  PassWorker::Ticket writeTickets_[kRingBuffers] = {};
  std::int64_t writeResults_[kRingBuffers] = {};
  bool writing_[kRingBuffers] = {};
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
      cleanUp();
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

  // Lets the worker finish, then closes the input, then the output.
  bool cleanUp() {
    ring_.reset();
    lane_.reset();
    input_.reset();
    return closeOutputFile(output_);
  }

  PassResult finish(PassOutcome outcome, const char* message, int error = 0) {
    finished_ = true;
    // A write that failed earlier is what the user must hear of.
    if (ring_ && ring_->writeFailed(true)) {
      outcome = PassOutcome::WriteFailed;
      message = text::kWriteFailed;
    }
    if (outcome == PassOutcome::ReadFailed && error == 0 && ring_) error = ring_->readError();
    // A commit that fails leaves the earlier file in place: no output.
    if (!cleanUp() && (outcome == PassOutcome::Completed || outcome == PassOutcome::Stopped)) {
      outcome = PassOutcome::WriteFailed;
      message = text::kWriteFailed;
    }
    if (outcome == PassOutcome::WriteFailed && output_.error() != 0) error = output_.error();
    tell(message, outcome == PassOutcome::WriteFailed, error);
    return {outcome, count_};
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
      if (request_.outputStream >= 0) {
        output_ = OutputFile::toStream(request_.outputStream);
        if (!output_.isOpen()) {
          tell(text::kOpenFailed, true);
          return {PassOutcome::NotOpened, 0};
        }
      } else {
        OutputMessages aboutOutput(messenger_, request_.outputPath);
        errno = 0;
        output_ = openOutputFile(request_.outputPath, aboutOutput);
        if (!output_.isOpen()) return {PassOutcome::NotOpened, 0};
      }
      stage_ = Stage::Writing;
    }
    input_.reset(openInputFile(request_.inputPath, messenger_));
    if (!input_.isOpen()) {
      closeOutputFile(output_);  // nothing written: the output is left as it was
      return {PassOutcome::NotOpened, 0};
    }

    if (!seekTo(input_.get(), info.dataOffset)) return finish(PassOutcome::ReadFailed, text::kReadFailed, errno);
    if (removing && !writeHeaderCopy(output_, info)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);

    const std::int64_t n = info.sampleCount;
    const std::int64_t interval = n / kPositionReports;
    // Fewer than 300 samples report every position, 0 included.
    const std::int64_t reportStep = std::max<std::int64_t>(interval, 1);
    std::int64_t nextReport = interval;

    sink_.setRange(info.sampleCount);
    if (clicks_.wanted()) clicks_.passStarted(sampleRateOf(info));
    const ClickThresholds thresholds = thresholdsFor(request_.sensitivity);
    startIo(n, removing);
    std::int16_t* x = ring_->block();
    sink_.setCount(0);

    std::int64_t i = 0;
    std::ptrdiff_t k = kHistorySlots;
    while (i < n) {
      if (k == kHistorySlots) {
        if (!ring_->startBlock()) return finish(PassOutcome::ReadFailed, text::kReadFailed);
        x = ring_->block();
      }

      // Test up to the next event: the end of the data, of the block, or a position report.
      const std::int64_t last = std::min({n - 1, i + (kBlockEnd - 1 - k), nextReport});
      const std::ptrdiff_t end = k + static_cast<std::ptrdiff_t>(last - i) + 1;
      for (std::ptrdiff_t s = findClick(x, k, end, thresholds); s < end; s = findClick(x, s + 1, end, thresholds)) {
        ++count_;
        sink_.setCount(count_);
        const std::int16_t before = x[s];
        repairClick(x, s, kChannels);
        if (clicks_.wanted()) clicks_.clickFound(static_cast<std::int32_t>(i + (s - k)), before, x[s]);
      }
      i = last;
      k = end;

      if (k == kBlockEnd) {
        // A block whose write failed ends the pass here, as it would have
        // had it been written in place.
        if (ring_->writeFailed(false)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
        // A stop is seen only here; the block in hand is not written.
        if (stopRequested_ && stopRequested_()) return finish(PassOutcome::Stopped, text::kFinished);
        ring_->endBlock(removing ? &output_ : nullptr);
        x = ring_->block();
        k = kHistorySlots;
      }
      if (i == nextReport) {
        sink_.setPosition(static_cast<std::int32_t>(i));
        nextReport += reportStep;
      }
      ++i;
    }

    if (ring_->writeFailed(true)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
    if (removing && !writeSamples(output_, x + kHistorySlots, static_cast<std::size_t>(k - kHistorySlots))) {
      return finish(PassOutcome::WriteFailed, text::kWriteFailed);
    }
    sink_.setPosition(info.sampleCount);
    return finish(PassOutcome::Completed, text::kFinished);
  }

  // Sets up the buffers and, for a pass of more than one block, the worker
  // that reads ahead (detection) or writes behind (removal).
  void startIo(std::int64_t sampleCount, bool removing) {
    PassWorker* worker = worker_;
    if (worker == nullptr && sampleCount > kBlockSamples) {
      try {
        worker = &ownWorker_.emplace();
      } catch (const std::system_error&) {
        worker = nullptr;  // no thread to be had: the pass does its file work itself
      }
    }
    lane_.emplace(worker);
    const std::ptrdiff_t buffers = BlockRing::buffersFor(sampleCount, worker != nullptr);
    const auto slots = static_cast<std::size_t>(buffers * kBufferSlots);
    std::int16_t* memory = nullptr;
    if (worker != nullptr) {
      memory = worker->buffers(slots);
    } else {
      ownBuffer_.reset(new std::int16_t[slots]);
      memory = ownBuffer_.get();
    }
    ring_.emplace(*lane_, memory, buffers, input_.get(), sampleCount, !removing && worker != nullptr);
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
  // Declared in the order they go: the ring and the worker's lane first,
  // then the worker and the buffers, then the input, then the output.
  OutputFile output_;
  UniqueFile input_;
  std::unique_ptr<std::int16_t[]> ownBuffer_;
  std::optional<PassWorker> ownWorker_;
  std::optional<IoLane> lane_;
  std::optional<BlockRing> ring_;
};

}  // namespace

PassResult runPass(const PassRequest& request, const std::function<bool()>& stopRequested, ProgressSink& sink,
                   Messenger& messenger, PassWorker* worker) {
  return Pass(request, stopRequested, sink, messenger, worker).run();
}

}  // namespace vantelo
