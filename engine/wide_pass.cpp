// The wide mode's streaming: the pass's blocks go through a WideRepairer,
// which hands the samples back repaired a bounded lag behind. They are
// written as they become ready, and each region repaired is counted and
// reported once the samples it covers have been written. The reads and
// writes are the pass's own: the worker repairs the right channel.
#include <algorithm>
#include <span>

#include "engine/pass_run.h"
#include "wave/messages.h"

namespace vantelo::detail {

PassResult Pass::streamWide(const WaveInfo& info) {
  const std::int64_t n = info.sampleCount;
  startReports(n);
  sink_.setCount(0);
  // The right channel is repaired on the worker, beside the left.
  PassWorker* worker = anyWorker();
  WideRepairer repairer(request_.sensitivity, worker != nullptr ? &worker->tasks() : nullptr);
  ring_.emplace(nullptr, bufferMemory(nullptr, 1), 1, input_.get(), n, *request_.files);
  // The input samples handed over and not yet written, for the difference.
  std::vector<std::int16_t> pendingInput;
  std::int16_t lastBlockEnd = 0;
  for (std::int64_t start = 0; start < n; start += kBlockSamples) {
    if (!ring_->readBlock()) return readFailed(ring_->readError());
    const std::int64_t count = std::min<std::int64_t>(kBlockSamples, n - start);
    const std::int16_t* block = ring_->block() + kHistorySlots;
    // Whole frames only: a data chunk may end in half of one.
    const std::span<const std::int16_t> frames(block, static_cast<std::size_t>(count - count % 2));
    repairer.push(frames);
    if (start + count == n) repairer.finish();
    // A stop is seen at the end of a full block; what it made ready is not written.
    if (count == kBlockSamples && stopSeen()) return finish(PassOutcome::Stopped, text::kFinished);
    if (differenceWriter_) pendingInput.insert(pendingInput.end(), frames.begin(), frames.end());
    if (!writeReady(repairer, pendingInput)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
    if (differenceFailed_) return differenceFailed();
    lastBlockEnd = block[count - 1];
    if (count == kBlockSamples) ring_->endBlock(nullptr);
  }
  if (n % 2 != 0) {
    // The half frame at the end is no sound the repair can judge: it goes as it came.
    if (removing() && !writeSamples(output_, &lastBlockEnd, 1)) return finish(PassOutcome::WriteFailed, text::kWriteFailed);
    if (differenceWriter_ && !differenceWriter_->write(&lastBlockEnd, &lastBlockEnd, 1)) return differenceFailed();
    reportPositionsBefore(++written_);
  }
  sink_.setPosition(info.sampleCount);
  return finish(PassOutcome::Completed, text::kFinished);
}

// Writes what the repairer has made ready (and its difference), then
// reports the regions it covers and the positions up to it. False when the
// output's write failed; a failed write of the difference is marked for
// the caller.
bool Pass::writeReady(WideRepairer& repairer, std::vector<std::int16_t>& pendingInput) {
  const std::span<const std::int16_t> ready = repairer.ready();
  if (removing() && !writeSamples(output_, ready.data(), ready.size())) return false;
  if (differenceWriter_) {
    if (!differenceWriter_->write(pendingInput.data(), ready.data(), ready.size())) {
      differenceFailed_ = true;
      return true;
    }
    pendingInput.erase(pendingInput.begin(), pendingInput.begin() + static_cast<std::ptrdiff_t>(ready.size()));
  }
  written_ += static_cast<std::int64_t>(ready.size());
  repairer.take(ready.size());
  reportRegions(repairer, regions_);
  reportPositionsBefore(written_);
  return true;
}

void Pass::reportRegions(WideRepairer& repairer, std::vector<WideRegion>& regions) {
  regions.clear();
  repairer.takeRegions(regions);
  for (const WideRegion& region : regions) {
    reportPositionsBefore(2 * region.start + region.channel);
    ++count_;
    sink_.setCount(count_);
    if (clicks_.wanted()) clicks_.regionFound(region);
  }
}

}  // namespace vantelo::detail
