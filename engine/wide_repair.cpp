#include "engine/wide_repair.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/fp_environment.h"
#include "engine/wide_detector.h"
#include "engine/wide_settings.h"

namespace vantelo {

using namespace wide;

namespace {

// The channels keep their history trimmed in steps of this many frames, so
// that trimming costs little per frame.
constexpr std::int64_t kTrimStep = 8192;

bool regionBefore(const WideRegion& a, const WideRegion& b) {
  return a.start != b.start ? a.start < b.start : a.channel < b.channel;
}

}  // namespace

struct WideRepairer::State {
  explicit State(const WideSettings& s) : settings(s) {}

  const WideSettings settings;
  std::array<WideChannel, 2> channels;
  std::int64_t received = 0;
  std::int64_t nextHop = 0;
  std::int64_t released = 0;
  bool finished = false;
  // The left sample of a frame whose right sample has not come yet.
  std::optional<std::int16_t> halfFrame;
  std::vector<std::int16_t> ready;
  std::size_t readyStart = 0;
  // Regions made and not yet handed out, kept in their order.
  std::vector<WideRegion> pending;
  std::size_t pendingReady = 0;
  std::array<std::vector<WideChannel::Gap>, 2> found;

  void append(const std::int16_t* frames, std::size_t count);
  void runHops();
  void runHop(std::int64_t h0, std::int64_t h1, std::int64_t limit);
  void addRegion(int channel, WideChannel::Gap gap);
  void release(std::int64_t frontier);
};

void WideRepairer::State::append(const std::int16_t* frames, std::size_t count) {
  // A hop's worth at a time, so that the channels hold no more than a hop
  // beyond what the next hop needs, however large the piece.
  while (count > 0) {
    const auto n = std::min<std::size_t>(count, static_cast<std::size_t>(kHop));
    channels[0].append(frames, n, 2);
    channels[1].append(frames + 1, n, 2);
    received += static_cast<std::int64_t>(n);
    frames += 2 * n;
    count -= n;
    runHops();
  }
}

// Runs every hop whose input is all there: kLookahead frames past its end,
// or the end of the stream.
void WideRepairer::State::runHops() {
  while (finished ? nextHop < received : nextHop + kHop + kLookahead <= received) {
    const std::int64_t h1 = std::min(nextHop + kHop, received);
    runHop(nextHop, h1, std::min(received, h1 + kLookahead));
    nextHop = h1;
    release(finished && h1 == received ? received : h1 - kMaxGrow);
  }
  if (finished) release(received);
}

void WideRepairer::State::runHop(std::int64_t h0, std::int64_t h1, std::int64_t limit) {
  for (int c = 0; c < 2; ++c) {
    found[static_cast<std::size_t>(c)].clear();
    channels[static_cast<std::size_t>(c)].processHop(h0, h1, limit, settings, found[static_cast<std::size_t>(c)]);
  }
  // A click seldom stays in one groove wall: each repair is tried again, more
  // leniently, at the same place in the other channel.
  std::array<std::vector<WideChannel::Gap>, 2> echoes;
  for (int c = 0; c < 2; ++c) {
    const int other = 1 - c;
    for (const WideChannel::Gap& gap : found[static_cast<std::size_t>(c)]) {
      if (channels[static_cast<std::size_t>(other)].processEcho(gap, limit, settings)) {
        echoes[static_cast<std::size_t>(other)].push_back(gap);
      }
    }
  }
  for (int c = 0; c < 2; ++c) {
    for (const auto& gap : found[static_cast<std::size_t>(c)]) addRegion(c, gap);
    for (const auto& gap : echoes[static_cast<std::size_t>(c)]) addRegion(c, gap);
  }
  std::sort(pending.begin() + static_cast<std::ptrdiff_t>(pendingReady), pending.end(), regionBefore);
}

void WideRepairer::State::addRegion(int channel, WideChannel::Gap gap) {
  const WideChannel& ch = channels[static_cast<std::size_t>(channel)];
  WideRegion region{gap.start, gap.end, channel, {}, {}};
  for (std::int64_t t = gap.start; t < gap.end; ++t) {
    region.before.push_back(ch.input(t));
    region.after.push_back(ch.output(t));
  }
  // A repair that rounds back to the input changed nothing to report.
  if (region.before != region.after) pending.push_back(std::move(region));
}

// Hands out the frames before frontier, which no later hop can change, and
// the regions that lie wholly within what has been handed out.
void WideRepairer::State::release(std::int64_t frontier) {
  for (; released < frontier; ++released) {
    ready.push_back(channels[0].output(released));
    ready.push_back(channels[1].output(released));
  }
  while (pendingReady < pending.size() && pending[pendingReady].end <= released) ++pendingReady;
  const std::int64_t keepFrom = nextHop - kHistory;
  if (channels[0].base() + kTrimStep < keepFrom) {
    for (WideChannel& ch : channels) ch.dropBefore(keepFrom);
  }
}

WideRepairer::WideRepairer(Sensitivity sensitivity) : WideRepairer(wideSettingsFor(sensitivity)) {}

WideRepairer::WideRepairer(const WideSettings& settings) : state_(std::make_unique<State>(settings)) {}

WideRepairer::~WideRepairer() = default;

void WideRepairer::push(std::span<const std::int16_t> samples) {
  if (samples.empty() || state_->finished) return;
  const DefaultFpEnvironment fp;
  if (state_->halfFrame) {
    const std::int16_t frame[2] = {*state_->halfFrame, samples[0]};
    state_->halfFrame.reset();
    state_->append(frame, 1);
    samples = samples.subspan(1);
  }
  state_->append(samples.data(), samples.size() / 2);
  if (samples.size() % 2 != 0) state_->halfFrame = samples.back();
}

void WideRepairer::finish() {
  if (state_->finished) return;
  const DefaultFpEnvironment fp;
  state_->finished = true;
  state_->runHops();
  // An odd sample at the end has no partner to be tested with; it goes out
  // as it came.
  if (state_->halfFrame) state_->ready.push_back(*state_->halfFrame);
  state_->halfFrame.reset();
}

std::span<const std::int16_t> WideRepairer::ready() const {
  return std::span<const std::int16_t>(state_->ready).subspan(state_->readyStart);
}

void WideRepairer::take(std::size_t count) {
  State& s = *state_;
  s.readyStart += std::min(count, s.ready.size() - s.readyStart);
  if (s.readyStart == s.ready.size()) {
    s.ready.clear();
    s.readyStart = 0;
  } else if (s.readyStart > s.ready.size() / 2) {
    s.ready.erase(s.ready.begin(), s.ready.begin() + static_cast<std::ptrdiff_t>(s.readyStart));
    s.readyStart = 0;
  }
}

void WideRepairer::takeRegions(std::vector<WideRegion>& out) {
  State& s = *state_;
  const auto n = static_cast<std::ptrdiff_t>(s.pendingReady);
  std::move(s.pending.begin(), s.pending.begin() + n, std::back_inserter(out));
  s.pending.erase(s.pending.begin(), s.pending.begin() + n);
  s.pendingReady = 0;
}

}  // namespace vantelo
