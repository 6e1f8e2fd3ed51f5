#pragma once

// One pass's state, shared by its two ways of streaming the samples: the
// spike test's (pass.cpp) and the wide repair's (wide_pass.cpp). Both open
// and end through the same steps, so that every guarantee of the pass (the
// messages, the true headers, the replacement of outputs, the closing
// order) holds for either. Internal to the engine.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/block_ring.h"
#include "engine/block_scan.h"
#include "engine/difference.h"
#include "engine/pass.h"
#include "engine/pass_worker.h"
#include "engine/split_detection.h"
#include "platform/file.h"
#include "wave/output_file.h"
#include "wave/wave_info.h"

namespace vantelo::detail {

// An error raised by the caller's sink, messenger or observer. It ends the
// pass as it is, after the pass has closed its files; errors of the pass's
// own work end it with the message of the failure they come closest to.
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
  Answer refusalMessageBox(const std::string& path, const std::string& reason, const std::string& text) override {
    return callOut([&] { return messenger_.refusalMessageBox(path, reason, text); });
  }

private:
  Messenger& messenger_;
};

class GuardedClicks final : public ClickObserver {
public:
  explicit GuardedClicks(ClickObserver* clicks) : clicks_(clicks) {}
  [[nodiscard]] bool wanted() const { return clicks_ != nullptr; }
  void passStarted(std::uint32_t sampleRate) override { callOut([&] { clicks_->passStarted(sampleRate); }); }
  void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) override {
    callOut([&] { clicks_->clickFound(index, before, after); });
  }
  void regionFound(const WideRegion& region) override { callOut([&] { clicks_->regionFound(region); }); }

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

  PassResult run();

private:
  enum class Stage { Reading, Writing };

  static int errorNumberOf(const std::exception_ptr& error);
  PassResult endAsNearestFailure(int error);
  void tell(const std::string& path, const char* text, int error = 0);
  const OutputFile* cleanUp(OutputFile::End end);
  PassResult finish(PassOutcome outcome, const char* message, int error = 0);
  // A pass that ends before its first sample because a file could not be
  // opened (error: why, as told) or the user declined an overwrite.
  static PassResult openFailed(int error) { return {PassOutcome::OpenFailed, 0, {}, error}; }
  static PassResult notOpened(const OutputFile& output) {
    return output.declined() ? PassResult{PassOutcome::Declined, 0} : openFailed(output.error());
  }
  // Ends the pass at a failed read of the samples, saying why.
  [[nodiscard]] int readFailureReason(int error) const;
  PassResult readFailed(int error);
  // A failed write of the difference: told about the difference file.
  PassResult differenceFailed();

  PassResult body();
  // The checks and opens up to the first sample; a result when the pass
  // ends there.
  std::optional<PassResult> open(WaveInfo& info);
  [[nodiscard]] std::optional<PassResult> readHeader(WaveInfo& info);
  [[nodiscard]] std::optional<PassResult> openOutputs();
  void startReports(std::int64_t sampleCount);

  PassResult streamSpike(const WaveInfo& info);
  PassResult detectSplit(PassWorker& worker, const WaveInfo& info, ClickThresholds thresholds);
  // The caller's open input, through a descriptor the pass closes itself;
  // *error tells why when there is none.
  FileHandle openGivenInput(int* error);
  // A write on the worker that raised an error instead of failing ends the
  // pass as that error would have here.
  PassResult endWithWriteFailure();
  // wide_pass.cpp
  PassResult streamWide(const WaveInfo& info);
  [[nodiscard]] bool writeReady(WideRepairer& repairer, std::vector<std::int16_t>& pendingInput);
  void reportRegions(WideRepairer& repairer, std::vector<WideRegion>& regions);

  void reportClicks(const std::vector<BlockClick>& clicks, std::int64_t start, std::ptrdiff_t end);
  void reportPositionsBefore(std::int64_t index);
  void reportLastPosition(std::int64_t start, std::ptrdiff_t end);
  [[nodiscard]] bool stopSeen() const { return stopRequested_ && stopRequested_(); }
  PassWorker* workerFor(std::int64_t sampleCount, bool removing);
  PassWorker* anyWorker();
  std::int16_t* bufferMemory(PassWorker* worker, std::ptrdiff_t buffers);

  [[nodiscard]] bool removing() const { return request_.mode == PassMode::Remove; }

  const PassRequest& request_;
  const std::function<bool()>& stopRequested_;
  GuardedSink sink_;
  GuardedMessenger messenger_;
  GuardedClicks clicks_;
  PassWorker* worker_;

  Stage stage_ = Stage::Reading;
  bool finished_ = false;
  bool differenceFailed_ = false;
  std::int32_t count_ = 0;
  std::int64_t dataEnd_ = 0;  // where the input's samples end
  std::int64_t nextReport_ = 0;
  std::int64_t reportStep_ = 1;
  std::int64_t written_ = 0;  // samples of the wide pass handed to the output
  std::vector<BlockClick> blockClicks_;
  std::vector<WideRegion> regions_;
  // Declared in the order they go, read from the bottom up: what the
  // worker works on first (they wait for it), then the worker and the
  // buffers, then the input, then the difference, then the output.
  OutputFile output_;
  OutputFile difference_;
  UniqueFile input_;
  std::optional<DifferenceWriter> differenceWriter_;
  std::unique_ptr<std::int16_t[]> ownBuffer_;
  std::optional<PassWorker> ownWorker_;
  std::optional<SplitDetection> split_;
  std::optional<BlockRing> ring_;
};

}  // namespace vantelo::detail
