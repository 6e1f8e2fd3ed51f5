#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/click.h"

// The wide repair mode: clicks from one sample to a few hundred wide, found
// where the signal departs from what an autoregressive model of the music
// predicts, and replaced by the model's least-squares interpolation. It is
// opt-in; the spike test stays the default, byte for byte.
namespace vantelo {

class TaskThread;

// Which repair a pass makes: the spike test of one-sample clicks (the
// default), or the wide mode.
enum class RepairMode { Spike, Wide };

// One repaired stretch of one channel: frames [start, end) of channel
// (0 left, 1 right), with the channel's samples there before and after the
// repair. Every sample outside the regions a repairer reports is the
// input's, bit for bit.
struct WideRegion {
  std::int64_t start = 0;
  std::int64_t end = 0;
  int channel = 0;
  std::vector<std::int16_t> before;
  std::vector<std::int16_t> after;
};

// The tuned settings of the wide mode, one set per sensitivity.
struct WideSettings;
[[nodiscard]] const WideSettings& wideSettingsFor(Sensitivity sensitivity);

// Streams interleaved stereo frames through the wide repair in bounded
// memory. Frames come out a bounded lag behind the frames handed in, and
// the result does not depend on how the input is cut into pieces: pushing a
// file whole or in pieces of any size gives the same samples and regions.
//
// Given a helper thread, the two channels are worked on side by side, the
// right on the helper; the result is the same as without it. The repairer
// is then the helper's owner (platform/task_thread.h) during push and
// finish, and has waited for all it handed over when they return.
class WideRepairer {
public:
  explicit WideRepairer(Sensitivity sensitivity, TaskThread* helper = nullptr);
  // The same with settings of the caller's own, for tuning and tests.
  explicit WideRepairer(const WideSettings& settings, TaskThread* helper = nullptr);
  ~WideRepairer();
  WideRepairer(const WideRepairer&) = delete;
  WideRepairer& operator=(const WideRepairer&) = delete;

  // Hands over the next frames: an even number of samples, left and right
  // interleaved.
  void push(std::span<const std::int16_t> samples);
  // No more input: every frame handed over becomes ready.
  void finish();

  // The repaired samples ready to be written, interleaved, in order after
  // those taken before; they stay valid until the next push, finish or take.
  [[nodiscard]] std::span<const std::int16_t> ready() const;
  // Takes the first count ready samples (an even number) off.
  void take(std::size_t count);

  // Regions whose samples are all ready, in order of their start frame (the
  // left channel first at the same frame); moved out to the caller, who
  // reports them after writing the samples they cover.
  void takeRegions(std::vector<WideRegion>& out);

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vantelo
