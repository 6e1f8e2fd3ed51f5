#include "engine/wide_repair.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <optional>

#include "engine/fp_environment.h"
#include "engine/wide_detector.h"
#include "engine/wide_settings.h"
#include "platform/task_thread.h"

namespace vantelo {

using namespace wide;

namespace {

// The channels keep their history trimmed in steps of this many frames, so
// that trimming costs little per frame.
constexpr std::int64_t kTrimStep = 8192;
// Input is taken in pieces of at most this many frames, and the hops they
// complete are worked on as one batch: the channels hold no more than this
// beyond what the next hop needs, however large the piece handed over, and
// the helper is woken once a batch.
constexpr std::int64_t kBatchFrames = 64 * kHop;
// How long a channel polls the other's progress before sleeping on it. The
// waits come once a hop and mostly last well under this; waking a sleeping
// thread takes some 50 µs or more on a virtual machine, which on dense
// crackle cost a fifth of the time at a 20 µs limit.
constexpr auto kSpinTime = std::chrono::microseconds(1000);
// Polls between looks at the clock.
constexpr int kPollsPerLook = 256;

// Tells the processor this is a polling loop: it saves power, and a
// sibling hardware thread gets the core's resources.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

bool regionBefore(const WideRegion& a, const WideRegion& b) {
  return a.start != b.start ? a.start < b.start : a.channel < b.channel;
}

}  // namespace

struct WideRepairer::State {
  State(const WideSettings& s, TaskThread* h) : settings(s), helper(h) {}

  const WideSettings settings;
  TaskThread* const helper;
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

  // The hops of the batch; per channel and hop, the gaps it found, those of
  // the hop before it repaired late, and those it repaired after the other
  // channel found them.
  struct Hop {
    std::int64_t h0 = 0;
    std::int64_t h1 = 0;
    std::int64_t limit = 0;
  };
  std::vector<Hop> hops;
  using Gaps = std::vector<std::vector<WideChannel::Gap>>;
  std::array<Gaps, 2> found;
  std::array<Gaps, 2> late;
  std::array<Gaps, 2> echoes;
  // The last kEchoLag hops of the batches before, oldest first, with the
  // gaps each channel found in them: their echoes are tested in the first
  // steps of this one.
  struct CarriedHop {
    Hop hop;
    std::array<std::vector<WideChannel::Gap>, 2> found;
  };
  std::vector<CarriedHop> carried;
  // How many hops of the batch each channel has searched, when the two work
  // side by side; a channel that fails sets its count past any hop, and
  // failed, so that the other never waits for it.
  std::array<std::atomic<std::size_t>, 2> searched{};
  std::atomic<bool> failed{false};

  void append(const std::int16_t* frames, std::size_t count);
  void runHops();
  void searchHops(std::size_t steps);
  void searchStep(std::size_t i, std::size_t c);
  void echoStep(std::size_t i, std::size_t c);
  [[nodiscard]] const std::vector<WideChannel::Gap>* echoSource(std::size_t i, std::size_t c, Hop& hop) const;
  [[nodiscard]] std::optional<Hop> hopAt(std::ptrdiff_t j) const;
  [[nodiscard]] const CarriedHop* carriedAt(std::ptrdiff_t j) const;
  void carryHops();
  void runChannel(std::size_t c, std::size_t steps);
  static void runRight(void* self);
  [[nodiscard]] bool awaitSearched(std::size_t c, std::size_t count);
  void addRegion(int channel, WideChannel::Gap gap);
  void release(std::int64_t frontier);
  void trim();
};

void WideRepairer::State::append(const std::int16_t* frames, std::size_t count) {
  while (count > 0) {
    const auto n = std::min<std::size_t>(count, static_cast<std::size_t>(kBatchFrames));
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
  hops.clear();
  for (std::int64_t h0 = nextHop; finished ? h0 < received : h0 + kHop + kLookahead <= received;) {
    const std::int64_t h1 = std::min(h0 + kHop, received);
    hops.push_back(Hop{h0, h1, std::min(received, h1 + kLookahead)});
    h0 = h1;
  }
  // At the end, the echoes of the last hops are tested too.
  const std::size_t steps = hops.size() + (finished && (!carried.empty() || !hops.empty()) ? kEchoLag : 0);
  if (steps == 0) {
    if (finished) release(received);
    return;
  }
  searchHops(steps);
  for (std::size_t i = 0; i < steps; ++i) {
    for (int c = 0; c < 2; ++c) {
      if (i < hops.size()) {
        for (const auto& gap : found[static_cast<std::size_t>(c)][i]) addRegion(c, gap);
        for (const auto& gap : late[static_cast<std::size_t>(c)][i]) addRegion(c, gap);
      }
      for (const auto& gap : echoes[static_cast<std::size_t>(c)][i]) addRegion(c, gap);
    }
    std::sort(pending.begin() + static_cast<std::ptrdiff_t>(pendingReady), pending.end(), regionBefore);
    // The echoes of the hops from i − kEchoLag + 1 on are still to come,
    // and may begin kMaxGrow before them.
    if (i < hops.size()) {
      const auto oldest = static_cast<std::ptrdiff_t>(i + 1) - static_cast<std::ptrdiff_t>(kEchoLag);
      if (const std::optional<Hop> next = hopAt(oldest)) release(next->h0 - kMaxGrow);
    }
  }
  if (!hops.empty()) nextHop = hops.back().h1;
  if (finished) {
    carried.clear();
    release(received);
  } else {
    carryHops();
  }
  trim();
}

// The hop -j before the batch (j < 0), carried from the batches before;
// none when the stream had no such hop.
const WideRepairer::State::CarriedHop* WideRepairer::State::carriedAt(std::ptrdiff_t j) const {
  const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(carried.size()) + j;
  return k < 0 ? nullptr : &carried[static_cast<std::size_t>(k)];
}

// Hop j of the batch; before the batch (j < 0), one of the hops carried
// from the batches before, when there was one.
std::optional<WideRepairer::State::Hop> WideRepairer::State::hopAt(std::ptrdiff_t j) const {
  if (j >= 0) return hops[static_cast<std::size_t>(j)];
  if (const CarriedHop* kept = carriedAt(j)) return kept->hop;
  return std::nullopt;
}

// Keeps the batch's last hops, whose echoes the next batch tests.
void WideRepairer::State::carryHops() {
  const std::size_t first = hops.size() > kEchoLag ? hops.size() - kEchoLag : 0;
  for (std::size_t i = first; i < hops.size(); ++i) {
    if (carried.size() == kEchoLag) carried.erase(carried.begin());
    carried.push_back(CarriedHop{hops[i], {found[0][i], found[1][i]}});
  }
}

// The gaps step i echoes from channel c (those the other channel found in
// the hop kEchoLag before), and that hop.
const std::vector<WideChannel::Gap>* WideRepairer::State::echoSource(std::size_t i, std::size_t c, Hop& hop) const {
  const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(kEchoLag);
  if (j >= static_cast<std::ptrdiff_t>(hops.size())) return nullptr;
  if (j >= 0) {
    hop = hops[static_cast<std::size_t>(j)];
    return &found[1 - c][static_cast<std::size_t>(j)];
  }
  const CarriedHop* kept = carriedAt(j);
  if (kept == nullptr) return nullptr;
  hop = kept->hop;
  return &kept->found[1 - c];
}

// Each step searches a hop in both channels, then tests again in each, more
// leniently, the repairs the other channel made kEchoLag hops before: a
// click seldom stays in one groove wall. The echoes come late so that the
// channels, which touch nothing of each other's, can go side by side with
// that many hops' slack: a channel waits only for the other's search of
// the hop kEchoLag before its own.
void WideRepairer::State::searchHops(std::size_t steps) {
  for (Gaps* gaps : {&found[0], &found[1], &late[0], &late[1]}) {
    gaps->resize(hops.size());
    for (auto& g : *gaps) g.clear();
  }
  for (Gaps* gaps : {&echoes[0], &echoes[1]}) {
    gaps->resize(steps);
    for (auto& g : *gaps) g.clear();
  }
  if (helper == nullptr) {
    for (std::size_t i = 0; i < steps; ++i) {
      for (std::size_t c = 0; c < 2; ++c) searchStep(i, c);
      for (std::size_t c = 0; c < 2; ++c) echoStep(i, c);
    }
    return;
  }
  searched[0].store(0);
  searched[1].store(0);
  failed.store(false);
  const TaskThread::Ticket ticket = helper->submit(&runRight, this, true);
  std::exception_ptr error;
  try {
    runChannel(0, steps);
  } catch (...) {
    error = std::current_exception();
  }
  const std::exception_ptr helperError = helper->wait(ticket);
  if (error) std::rethrow_exception(error);
  if (helperError) std::rethrow_exception(helperError);
}

void WideRepairer::State::searchStep(std::size_t i, std::size_t c) {
  if (i >= hops.size()) return;
  const Hop& hop = hops[i];
  channels[c].processHop(hop.h0, hop.h1, hop.limit, settings, found[c][i], late[c][i]);
}

void WideRepairer::State::echoStep(std::size_t i, std::size_t c) {
  Hop hop;
  const std::vector<WideChannel::Gap>* source = echoSource(i, c, hop);
  if (source == nullptr) return;
  for (const auto& gap : *source) {
    if (channels[c].processEcho(gap, hop.h0, hop.limit, settings)) echoes[c][i].push_back(gap);
  }
}

void WideRepairer::State::runRight(void* self) {
  const DefaultFpEnvironment fp;
  auto* state = static_cast<State*>(self);
  // echoes holds an entry a step.
  state->runChannel(1, state->echoes[1].size());
}

void WideRepairer::State::runChannel(std::size_t c, std::size_t steps) {
  try {
    for (std::size_t i = 0; i < steps; ++i) {
      searchStep(i, c);
      searched[c].store(i + 1, std::memory_order_release);
      searched[c].notify_one();
      // The echoes of step i read the other channel's search of the hop
      // kEchoLag before.
      if (i >= kEchoLag && !awaitSearched(1 - c, i - kEchoLag + 1)) return;
      echoStep(i, c);
    }
  } catch (...) {
    failed.store(true);
    searched[c].store(std::numeric_limits<std::size_t>::max(), std::memory_order_release);
    searched[c].notify_one();
    throw;
  }
}

// Waits until channel c has searched count hops; false when it failed.
bool WideRepairer::State::awaitSearched(std::size_t c, std::size_t count) {
  std::atomic<std::size_t>& done = searched[c];
  std::size_t seen = done.load(std::memory_order_acquire);
  if (seen < count) {
    const auto giveUp = std::chrono::steady_clock::now() + kSpinTime;
    do {
      for (int poll = 0; poll < kPollsPerLook && seen < count; ++poll) {
        relax();
        seen = done.load(std::memory_order_acquire);
      }
    } while (seen < count && std::chrono::steady_clock::now() < giveUp);
  }
  while (seen < count) {
    done.wait(seen, std::memory_order_acquire);
    seen = done.load(std::memory_order_acquire);
  }
  return !failed.load();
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
  if (released < frontier) {
    std::size_t at = ready.size();
    ready.resize(at + 2 * static_cast<std::size_t>(frontier - released));
    for (; released < frontier; ++released, at += 2) {
      ready[at] = channels[0].output(released);
      ready[at + 1] = channels[1].output(released);
    }
  }
  while (pendingReady < pending.size() && pending[pendingReady].end <= released) ++pendingReady;
}

// Forgets the frames no hop will read again.
void WideRepairer::State::trim() {
  const std::int64_t keepFrom = std::min(nextHop - kHistory, released);
  if (channels[0].base() + kTrimStep < keepFrom) {
    for (WideChannel& ch : channels) ch.dropBefore(keepFrom);
  }
}

WideRepairer::WideRepairer(Sensitivity sensitivity, TaskThread* helper)
    : WideRepairer(wideSettingsFor(sensitivity), helper) {}

WideRepairer::WideRepairer(const WideSettings& settings, TaskThread* helper)
    : state_(std::make_unique<State>(settings, helper)) {}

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
