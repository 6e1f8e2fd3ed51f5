#include "engine/wide_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantelo {

using namespace wide;

namespace {

// The median absolute deviation of zero-mean Gaussian noise times this is
// its standard deviation.
constexpr double kMadToSigma = 1.4826;
// Errors on each side of a candidate that give its local level.
constexpr std::int64_t kLevelSpan = 128;
constexpr std::int64_t kLevelGuard = 8;
// Every second of those errors: neighbours are alike, and the selection of
// the median and decile is a large share of the time on dense crackle.
constexpr std::int64_t kLevelStride = 2;
// The hop's scale from every fourth error: as good an estimate for a far
// smaller share of the time.
constexpr std::int64_t kScaleStride = 4;
// A candidate whose score at its first extent is below this share of the
// test's threshold is music the model predicts a little worse than usual:
// on the tune excerpts the search never lifted one over the threshold, so
// it is not searched.
constexpr double kSearchFloor = 0.5;
// How far past a candidate's ends, beyond its width, the errors its search
// reads are worked out at once.
constexpr std::int64_t kSearchReach = 16;
// Flagged clusters closer than this to each other may be one burst, when
// they cover this share of it.
constexpr std::int64_t kBurstGap = 32;
constexpr double kBurstCover = 0.7;
// The strongest outlier of a cluster taken for music must pass the local
// test by this many times its usual gain: in loud, clipped passages the
// outliers are mostly the music's own peaks.
constexpr double kOutlierBar = 2.0;
// A candidate holding more than this share of the energy of the model's
// stretch is judged again with a model fitted without it, and without this
// many frames of its tail.
constexpr double kDominantShare = 0.5;
constexpr std::int64_t kLeftOutTail = 64;
// Voiced speech and bowed or blown notes are driven by a pulse each
// period, which leaves a burst of errors much like a click's, and the
// candidate that holds it passes the test. It is the music's own when its
// errors come again at least twice within kMaxPeriod frames before or after
// it (a period of 49 Hz and up), each time at least kRepeatShare as strong
// and correlated with it beyond chance for its width: kRepeatZ in Fisher's
// z, and never below kRepeatFloor (wide gaps hold slow tails, whose errors
// correlate with much). A click seldom repeats even once: the clicks before
// it are repaired, and those after it have other shapes. Candidates
// narrower than kRepeatWidth are too short to tell.
constexpr std::int64_t kRepeatWidth = 8;
constexpr std::int64_t kMinPeriod = 40;
constexpr std::int64_t kMaxPeriod = 900;
constexpr double kRepeatShare = 0.1;
constexpr double kRepeatZ = 4.0;
constexpr double kRepeatFloor = 0.6;
constexpr int kRepeats = 2;
// A change this many times what the interpolation may miss is a click
// whose size needs no estimate from the errors.
constexpr double kClearChange = 64.0;
// ... and a click whose power is this many times the excitation's is
// interpolated whole.
constexpr double kSmallClick = 30.0;

// The k-th smallest of a[lo, hi), with every value before k no larger and
// every value after it no smaller, as std::nth_element leaves them; its
// partitions take no branch on the data, which on the few dozen errors of
// a level window is three times as fast.
float selectKth(float* a, std::int64_t lo, std::int64_t hi, std::int64_t k) {
  while (hi - lo > 1) {
    const float x = a[lo];
    const float y = a[lo + (hi - lo) / 2];
    const float z = a[hi - 1];
    const float pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
    // [lo, below) < pivot, then [below, upTo) == pivot, then the rest.
    std::int64_t below = lo;
    for (std::int64_t i = lo; i < hi; ++i) {
      const float v = a[i];
      a[i] = a[below];
      a[below] = v;
      below += v < pivot ? 1 : 0;
    }
    if (k < below) {
      hi = below;
      continue;
    }
    std::int64_t upTo = below;
    for (std::int64_t i = below; i < hi; ++i) {
      const float v = a[i];
      a[i] = a[upTo];
      a[upTo] = v;
      upTo += v <= pivot ? 1 : 0;
    }
    if (k < upTo) return pivot;
    if (upTo == below) {  // a NaN pivot: no progress by partitions
      std::nth_element(a + lo, a + k, a + hi);
      return a[k];
    }
    lo = upTo;
  }
  return a[lo];
}

// The standard deviation that the median of |v| (every stride-th value)
// implies for Gaussian errors, or that the upper decile implies times
// decileWeight, whichever is larger: music whose errors come in bursts has a
// heavier upper tail than its median shows.
double robustScale(const float* v, std::int64_t n, std::int64_t stride, std::vector<float>& scratch,
                   double decileWeight) {
  const std::int64_t m = (n + stride - 1) / stride;
  if (m <= 0) return 0;
  scratch.resize(static_cast<std::size_t>(m));
  for (std::int64_t i = 0; i < m; ++i) scratch[static_cast<std::size_t>(i)] = std::abs(v[i * stride]);
  const double median = selectKth(scratch.data(), 0, m, m / 2);
  if (decileWeight <= 0) return kMadToSigma * median;
  const double decile = selectKth(scratch.data(), m / 2, m, (m * 9) / 10);
  return std::max(kMadToSigma * median, decileWeight * decile / 1.645);
}

std::int64_t maxCluster(const WideSettings& settings) { return settings.maxWidth + 2 * kOrder; }

// How many stretches as long as e[at, at + w), lying at least minLag frames
// before or after it within e[0, n) and no closer than w to each other,
// hold at least kRepeatShare of its energy and correlate with it by more
// than need. energy is working room.
int repeatsOf(const float* e, std::int64_t n, std::int64_t at, std::int64_t w, std::int64_t minLag, double need,
              std::vector<double>& energy) {
  // energy[k]: the sum of the squares of e[0, k).
  energy.resize(static_cast<std::size_t>(n + 1));
  energy[0] = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    energy[static_cast<std::size_t>(k + 1)] = energy[static_cast<std::size_t>(k)] + double{e[k]} * e[k];
  }
  auto energyOf = [&](std::int64_t from) {
    return energy[static_cast<std::size_t>(from + w)] - energy[static_cast<std::size_t>(from)];
  };
  const double own = energyOf(at);
  const float* g = e + at;
  int repeats = 0;
  std::int64_t last = std::numeric_limits<std::int64_t>::min() / 2;
  for (std::int64_t from = 0; from + w <= n; ++from) {
    if (from > at - minLag && from < at + minLag) {
      from = at + minLag - 1;
      continue;
    }
    if (from < last + w) continue;
    const double other = energyOf(from);
    if (other <= 0 || other < kRepeatShare * own) continue;
    const float* h = e + from;
    // Four sums side by side: the additions need not wait on each other.
    double sums[4] = {};
    std::int64_t i = 0;
    for (; i + 4 <= w; i += 4) {
      for (int k = 0; k < 4; ++k) sums[k] += double{g[i + k]} * h[i + k];
    }
    for (; i < w; ++i) sums[0] += double{g[i]} * h[i];
    const double cross = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    if (cross > 0 && cross * cross > need * need * own * other) {
      ++repeats;
      last = from;
    }
  }
  return repeats;
}

}  // namespace

double wide::errorScale(const float* errors, std::int64_t n, std::vector<float>& scratch) {
  return std::max(kMinScale, robustScale(errors, n, kScaleStride, scratch, 0.0));
}

void WideChannel::append(const std::int16_t* samples, std::size_t n, std::size_t stride) {
  const std::size_t from = input_.size();
  input_.resize(from + n);
  work_.resize(from + n);
  std::int16_t* in = input_.data() + from;
  float* work = work_.data() + from;
  for (std::size_t i = 0; i < n; ++i) {
    in[i] = samples[i * stride];
    work[i] = static_cast<float>(in[i]);
  }
}

void WideChannel::dropBefore(std::int64_t frame) {
  if (frame <= base_) return;
  const auto n = static_cast<std::ptrdiff_t>(std::min(index(frame), input_.size()));
  input_.erase(input_.begin(), input_.begin() + n);
  work_.erase(work_.begin(), work_.begin() + n);
  base_ += n;
  std::erase_if(occupied_, [&](const Gap& g) { return g.end < base_; });
}

void WideChannel::computeErrors(std::int64_t from, std::int64_t to) {
  to = std::min({to, limit_, hopStart_ + static_cast<std::int64_t>(forward_.size())});
  if (from >= to) return;
  float* fwd = forward_.data() + (from - hopStart_);
  // A forward error needs kOrder samples before it, a backward one kOrder
  // after it, all below the hop's limit; where they are missing it is 0.
  const std::int64_t f0 = std::clamp<std::int64_t>(base_ + kOrder, from, to);
  std::fill(fwd, fwd + (f0 - from), 0.0f);
  ar::forwardErrors(at(f0), to - f0, coeffs_, kOrder, fwd + (f0 - from));
  // The matched errors read the backward errors kOrder before from.
  const std::int64_t bFrom = std::max({from - kOrder, hopStart_ - kOrder, base_});
  const std::int64_t b1 = std::clamp<std::int64_t>(limit_ - kOrder, bFrom, to);
  float* bwd = backwardAt(bFrom);
  ar::backwardErrors(at(bFrom), b1 - bFrom, coeffs_, kOrder, bwd);
  std::fill(bwd + (b1 - bFrom), bwd + (to - bFrom), 0.0f);
  ar::forwardErrors(backwardAt(from), to - from, coeffs_, kOrder, matched_.data() + (from - hopStart_));
  errorsEnd_ = std::max(errorsEnd_, to);
}

// The candidate first, with clusterEnd where its flags end, grown over the
// flagged clusters that follow within kBurstGap frames of each other, up to
// maxWidth: true when it grew and the clusters cover at least kBurstCover
// of it, as a burst's do (the small clicks of dense crackle are far apart
// for their size). burstEnd is where the last cluster's flags end.
bool WideChannel::burstFrom(Gap first, std::int64_t clusterEnd, Gap& burst, std::int64_t& burstEnd) {
  burst = first;
  burstEnd = clusterEnd;
  std::int64_t covered = first.end - first.start;
  for (;;) {
    const std::int64_t stop = std::min(burstEnd + kBurstGap, first.start + maxWidth_);
    std::int64_t t = burstEnd;
    while (t < stop && errorsReach(t) && !flagged(t)) ++t;
    if (t >= stop || t >= errorsEnd_) break;
    std::int64_t end = t + 1;
    const Gap next = candidateAt(t, end);
    if (next.end - burst.start > maxWidth_) break;
    covered += next.end - next.start;
    burst.end = std::max(burst.end, next.end);
    burstEnd = end;
  }
  return burst.end > first.end &&
         static_cast<double>(covered) >= kBurstCover * static_cast<double>(burst.end - burst.start);
}

// Works out again the hop's errors that a repair of gap changed.
void WideChannel::refreshErrors(Gap gap) {
  computeErrors(std::max(hopStart_, gap.start - kOrder), std::min(errorsEnd_, gap.end + kOrder));
}

// The energy of the repaired signal over frames [from, to).
double WideChannel::signalEnergy(std::int64_t from, std::int64_t to) const {
  double sum = 0;
  for (std::int64_t t = from; t < to; ++t) sum += double{work_[index(t)]} * work_[index(t)];
  return sum;
}

// Whether the hop's errors reach frame t, working out more of them when it
// is just past them; not past the hop's room for them or its limit.
bool WideChannel::errorsReach(std::int64_t t) {
  if (t >= errorsEnd_) computeErrors(errorsEnd_, errorsEnd_ + 64);
  return t < errorsEnd_;
}

bool WideChannel::flagged(std::int64_t t) const {
  const auto i = static_cast<std::size_t>(t - hopStart_);
  return std::abs(forward_[i]) > threshold_ || std::abs(*backwardAt(t)) > threshold_ ||
         std::abs(matched_[i]) > matchedThreshold_;
}

// A click starts where the forward error first jumps and ends where the
// backward error last does; flags less than mergeGap apart are one candidate.
WideChannel::Gap WideChannel::candidateAt(std::int64_t t, std::int64_t& clusterEnd) {
  std::int64_t last = t;
  std::int64_t firstForward = -1;
  std::int64_t lastBackward = -1;
  std::int64_t matchedPeak = t;
  float matchedMost = -1;
  const std::int64_t stop = t + maxClusterLength_;
  for (std::int64_t u = t; u < stop && u <= last + mergeGap_; ++u) {
    if (!errorsReach(u)) break;
    const auto i = static_cast<std::size_t>(u - hopStart_);
    const bool f = std::abs(forward_[i]) > threshold_;
    const bool b = std::abs(*backwardAt(u)) > threshold_;
    const float m = std::abs(matched_[i]);
    if (f || b || m > matchedThreshold_) last = u;
    if (m > matchedMost) {
      matchedMost = m;
      matchedPeak = u;
    }
    if (f && firstForward < 0) firstForward = u;
    if (b) lastBackward = u;
  }
  clusterEnd = last + 1;
  // Flagged by the matched errors alone: a single sample, where they peak.
  if (firstForward < 0 && lastBackward < 0) return Gap{matchedPeak, matchedPeak + 1};
  if (firstForward < 0) firstForward = t;
  if (lastBackward < 0) lastBackward = last;
  Gap gap{std::min(firstForward, lastBackward), std::max(firstForward, lastBackward) + 1};
  gap.end = std::min(gap.end, gap.start + maxWidth_);
  return gap;
}

// The robust scale the test measures a candidate against: the larger of the
// hop's and of the errors just before and just after the candidate, so that
// a loud passage is not taken for a click.
double WideChannel::localScale(Gap gap, std::int64_t limit, double decileWeight) {
  double scale = hopScale_;
  const std::int64_t leftFrom = std::max(base_ + kOrder, gap.start - kLevelGuard - kLevelSpan);
  const std::int64_t leftTo = gap.start - kLevelGuard;
  const std::int64_t rightFrom = gap.end + kOrder + kLevelGuard;
  const std::int64_t rightTo = std::min(limit, rightFrom + kLevelSpan);
  for (const auto& [from, to] : {std::pair{leftFrom, leftTo}, std::pair{rightFrom, rightTo}}) {
    if (to - from < kLevelSpan / 4) continue;
    levelErrors(from, to);
    scale = std::max(scale, robustScale(levelErrors_.data(), to - from, kLevelStride, scratch_, decileWeight));
  }
  return scale;
}

// The forward errors of [from, to) into levelErrors_: while a hop is
// searched, those it holds are current and are copied (they are the same
// sums), the rest worked out.
void WideChannel::levelErrors(std::int64_t from, std::int64_t to) {
  levelErrors_.resize(static_cast<std::size_t>(to - from));
  float* out = levelErrors_.data();
  const std::int64_t heldFrom = searching_ ? std::clamp(hopStart_, from, to) : to;
  const std::int64_t heldTo = searching_ ? std::clamp(errorsEnd_, heldFrom, to) : to;
  if (heldFrom > from) ar::forwardErrors(at(from), heldFrom - from, coeffs_, kOrder, out);
  std::copy(forward_.begin() + (heldFrom - hopStart_), forward_.begin() + (heldTo - hopStart_), out + (heldFrom - from));
  if (to > heldTo) ar::forwardErrors(at(heldTo), to - heldTo, coeffs_, kOrder, out + (heldTo - from));
}

double WideChannel::score(Gap gap, double sigma2, double perSample) {
  gain_ = interpolator_.interpolate(work_.data(), static_cast<std::ptrdiff_t>(index(gap.start)),
                                    static_cast<std::ptrdiff_t>(index(gap.end)), coeffs_, kOrder, values_);
  scoredGap_ = gap;
  explained_ = gain_ / std::max(interpolator_.energyBefore(), 1e-9);
  return rescore(gap, sigma2, perSample);
}

double WideChannel::rescore(Gap gap, double sigma2, double perSample) const {
  return priced(gain_, gap, sigma2, perSample);
}

double WideChannel::priced(double gain, Gap gap, double sigma2, double perSample) {
  return gain / sigma2 - perSample * static_cast<double>(gap.end - gap.start);
}

// After score(gap): whether the interpolation explains most of the errors
// there, and changes the gap by clearly more than it is likely to be wrong.
bool WideChannel::clearlyBetter(Gap gap, double sigma2, const WideSettings& settings) {
  if (explained_ < settings.minExplained) return false;
  double change = 0;
  for (std::int64_t t = gap.start; t < gap.end; ++t) {
    const double d = *at(t) - values_[static_cast<std::size_t>(t - gap.start)];
    change += d * d;
  }
  return change > settings.minChangeOverError * sigma2 * interpolator_.uncertainty();
}

// Grows and shrinks the candidate's ends, in steps halving from a quarter
// of its width, while the test's score rises.
WideChannel::Gap WideChannel::searchExtent(Gap gap, Gap space, double sigma2, const WideSettings& settings,
                                           double perSample, double& best, bool scored) {
  // An extent scored before for this candidate, in this search or the one
  // before it, is not interpolated again: what it gains does not depend on
  // the price.
  auto known = [&](Gap m) -> const Scored* {
    for (const Scored& k : scored_) {
      if (k.gap.start == m.start && k.gap.end == m.end) return &k;
    }
    return nullptr;
  };
  // The errors of the stretch the moves are likely to stay in are worked
  // out once, when a move first needs them; a move past it works out its
  // own.
  const std::int64_t reach = kSearchReach + (gap.end - gap.start);
  const Gap stretch{std::max(space.start, gap.start - reach), std::min(space.end, gap.end + reach) + kOrder};
  bool held = false;
  auto scoreOf = [&](Gap m) {
    if (const Scored* k = known(m)) return priced(k->gain, m, sigma2, perSample);
    if (!held) {
      interpolator_.holdErrors(work_.data(), static_cast<std::ptrdiff_t>(index(stretch.start)),
                               static_cast<std::ptrdiff_t>(index(stretch.end)), coeffs_, kOrder);
      held = true;
    }
    const auto s = static_cast<std::ptrdiff_t>(index(m.start));
    const auto e = static_cast<std::ptrdiff_t>(index(m.end));
    // Only the gain counts while the extent is sought; the values are
    // worked out for the extent chosen.
    if (!interpolator_.holds(work_.data(), s, e)) {
      const double full = score(m, sigma2, perSample);
      scored_.push_back(Scored{m, gain_});
      return full;
    }
    const double gain = interpolator_.heldGain(s, e);
    scored_.push_back(Scored{m, gain});
    return priced(gain, m, sigma2, perSample);
  };
  if (scored) {
    best = rescore(gap, sigma2, perSample);
    if (known(gap) == nullptr) scored_.push_back(Scored{gap, gain_});
  } else {
    // No values are left from before: the extent chosen is interpolated.
    scoredGap_ = Gap{};
    best = scoreOf(gap);
  }
  if (best < kSearchFloor * settings.baseGain) {
    interpolator_.forgetErrors();
    return gap;
  }
  std::int64_t step = std::max<std::int64_t>(1, (gap.end - gap.start) / 4);
  for (int round = 0; round < 32; ++round) {
    Gap next = gap;
    double nextScore = best;
    const Gap moves[] = {{gap.start - step, gap.end}, {gap.start + step, gap.end},
                         {gap.start, gap.end - step}, {gap.start, gap.end + step}};
    for (const Gap& m : moves) {
      if (m.start < space.start || m.end > space.end || m.end <= m.start || m.end - m.start > settings.maxWidth) continue;
      const double s = scoreOf(m);
      if (s > nextScore) {
        nextScore = s;
        next = m;
      }
    }
    if (next.start == gap.start && next.end == gap.end) {
      if (step == 1) break;
      step /= 2;
      continue;
    }
    gap = next;
    best = nextScore;
  }
  // The interpolation and the share explained at the chosen extent.
  if (scoredGap_.start != gap.start || scoredGap_.end != gap.end) (void)score(gap, sigma2, perSample);
  interpolator_.forgetErrors();
  return gap;
}

// The room around frame at where a region found in the hop from h0 may lie:
// no earlier than kMaxGrow before the hop, with the model's history before
// it and its lookahead after it.
WideChannel::Gap WideChannel::hopRoom(std::int64_t at, std::int64_t h0, std::int64_t limit) const {
  return room(at, std::max<std::int64_t>(h0 - kMaxGrow, kOrder), limit - kOrder);
}

// The free stretch around frame at between regions already made, within
// [lowest, highest); empty when at lies in a region.
WideChannel::Gap WideChannel::room(std::int64_t at, std::int64_t lowest, std::int64_t highest) const {
  Gap r{lowest, highest};
  for (const Gap& g : occupied_) {
    if (g.start <= at && at < g.end) return Gap{at, at};
    if (g.end <= at) r.start = std::max(r.start, g.end);
    if (g.start > at) r.end = std::min(r.end, g.start);
  }
  return r;
}

void WideChannel::occupy(Gap gap) {
  occupied_.push_back(gap);
}

void WideChannel::fillGap(Gap gap) {
  for (std::int64_t t = gap.start; t < gap.end; ++t) *at(t) = static_cast<float>(values_[static_cast<std::size_t>(t - gap.start)]);
}

// Replaces the gap by the interpolation of a model whose order grows with
// the gap, fitted around it with the gap first filled in by the detection
// model, so that the click itself does not colour the model. A click small
// beside what the interpolation may miss keeps what the model leaves loose.
void WideChannel::repair(Gap gap, std::int64_t limit, const WideSettings& settings) {
  const std::int64_t w = gap.end - gap.start;
  const std::int64_t order = std::min({std::int64_t{kMaxOrder}, kOrder + settings.orderPerSample * w,
                                       gap.start - base_, limit - gap.end});
  ar::GapInterpolator* used = &interpolator_;
  (void)interpolator_.interpolate(at(gap.start), 0, w, coeffs_, kOrder, values_);
  present_.assign(at(gap.start), at(gap.end));
  fillGap(gap);
  if (order >= kMinRefitOrder) {
    const std::int64_t from = std::max(base_, std::min(limit - kGapModelWindow, (gap.start + gap.end) / 2 - kGapModelWindow / 2));
    const std::int64_t to = std::min(limit, from + kGapModelWindow);
    gapCoeffs_.resize(static_cast<std::size_t>(order));
    (void)gapFitter_.fit(at(from), to - from, static_cast<int>(order), gapCoeffs_.data());
    (void)gapInterpolator_.interpolate(at(gap.start), 0, w, gapCoeffs_.data(), static_cast<int>(order), values_);
    used = &gapInterpolator_;
  }
  keepWhatIsLoose(*used, present_, hopScale_ * hopScale_, values_);
  for (std::int64_t t = gap.start; t < gap.end; ++t) {
    const double v = std::floor(values_[static_cast<std::size_t>(t - gap.start)] + 0.5);
    *at(t) = static_cast<float>(std::clamp(v, -32768.0, 32767.0));
  }
  occupy(gap);
}

// The click's power is what the drop in error energy from the present values
// implies for a click of independent samples, or, when the change is far
// beyond what the interpolation may miss, the change itself: a loud pop's
// energy lies where the error filter barely sees it. A click well above
// the music's excitation is interpolated whole: there the interpolation
// is nearly always closer than the model's own account of its uncertainty
// at low frequencies would have it.
void wide::keepWhatIsLoose(ar::GapInterpolator& interpolator, const std::vector<double>& present, double sigma2,
                           std::vector<double>& values) {
  const auto w = static_cast<double>(present.size());
  const double seen = (interpolator.drop(present.data(), values) - sigma2 * w) / interpolator.normalTrace();
  if (seen > kSmallClick * sigma2) return;
  double change = 0;
  for (std::size_t i = 0; i < present.size(); ++i) {
    const double d = present[i] - values[i];
    change += d * d;
  }
  const double beyond = (change - kClearChange * sigma2 * interpolator.uncertainty()) / w;
  if (beyond > kSmallClick * sigma2) return;
  interpolator.keepUncertain(present.data(), sigma2, std::max(seen, beyond), values);
}

void WideChannel::processHop(std::int64_t h0, std::int64_t h1, std::int64_t limit, const WideSettings& settings,
                             std::vector<Gap>& found, std::vector<Gap>& late) {
  EarlierModel& kept = earlier_[nextEarlier_];
  nextEarlier_ = (nextEarlier_ + 1) % earlier_.size();
  // No echo asks for a model that was never made.
  kept.hopStart = modelValid_ ? hopStart_ : -1;
  std::copy(std::begin(coeffs_), std::end(coeffs_), kept.coeffs);
  std::swap(interpolator_, kept.interpolator);
  kept.scale = hopScale_;
  kept.valid = modelValid_;
  hopStart_ = errorsEnd_ = h0;
  limit_ = limit;
  mergeGap_ = settings.mergeGap;
  maxWidth_ = settings.maxWidth;
  maxClusterLength_ = maxCluster(settings);
  const std::int64_t modelEnd = std::min(limit, h1 + kModelLook);
  const std::int64_t modelStart = std::max(base_, modelEnd - kModelWindow);
  modelValid_ = modelEnd - modelStart > 4 * kOrder;
  if (!modelValid_) {
    scanFrom_ = std::max(scanFrom_, h1);
    carried_.clear();
    return;
  }
  (void)fitter_.fit(at(modelStart), modelEnd - modelStart, kOrder, coeffs_);
  modelStart_ = modelStart;
  modelEnd_ = modelEnd;
  refitted_ = false;
  windowEnergy_ = signalEnergy(modelStart, modelEnd);
  const auto capacity = static_cast<std::size_t>((h1 - h0) + maxClusterLength_ + settings.mergeGap + 1);
  forward_.assign(capacity, 0.0f);
  backward_.assign(capacity + kOrder, 0.0f);
  matched_.assign(capacity, 0.0f);
  computeErrors(h0, h1);
  // Cleared however the search ends: the echoes between hops work out
  // their own errors.
  struct Searching {
    bool& flag;
    explicit Searching(bool& f) : flag(f) { flag = true; }
    ~Searching() { flag = false; }
    Searching(const Searching&) = delete;
    Searching& operator=(const Searching&) = delete;
  } const searching(searching_);
  hopScale_ = errorScale(forward_.data(), std::min(h1, limit) - h0, scratch_);
  threshold_ = static_cast<float>(settings.flagMultiple * hopScale_);
  matchedScale_ = errorScale(matched_.data(), std::min(h1, limit) - h0, scratch_);
  setMatchedThreshold(settings);
  std::int64_t pos = std::max(h0, scanFrom_);
  deferred_.clear();
  const std::size_t foundBefore = found.size();
  while (pos < h1) {
    std::int64_t t = pos;
    while (t < std::min(h1, errorsEnd_) && !flagged(t)) ++t;
    if (t >= std::min(h1, errorsEnd_)) {
      pos = h1;
      break;
    }
    std::int64_t clusterEnd = t + 1;
    Gap gap = candidateAt(t, clusterEnd);
    pos = clusterEnd;
    const Gap space = hopRoom(gap.start, h0, limit);
    const Gap candidate = gap;
    const Verdict verdict = judge(gap, space, limit, settings, 1.0);
    // A pulse of a voice is neither a scratch's onset nor hides a click.
    if (verdict == Verdict::Repeats) continue;
    // An onset strong enough, whether or not it passed alone, may begin a
    // scratch; one that fails as a click and shows no plain decay may be the
    // start of a long pulse still rising.
    TailFit fit;
    if ((verdict != Verdict::Music && findTail(gap, space, limit, settings, fit)) ||
        (verdict == Verdict::Music && risingScratch(t, clusterEnd, space, limit, settings, gap, fit)) ||
        (verdict == Verdict::Onset && risingScratch(t, clusterEnd, space, limit, settings, gap, fit, true))) {
      // A scratch found after a voice's pulse may be the next pulses, or
      // the rise it was given the pulse.
      if (repeatsPeriod(gap, limit) || repeatsPeriod(Gap{gap.start, gap.tailFrom}, limit)) {
        if (verdict == Verdict::Onset) deferred_.push_back(candidate);
        continue;
      }
      repairTail(gap, fit, limit, settings);
    } else if (verdict == Verdict::Click) {
      repair(gap, limit, settings);
    } else {
      bool click = false;
      // A cluster the test takes for music (a loud onset flags many samples
      // at once) may still hide a click: its strongest outlier is tried alone.
      if (clusterEnd - t > 1) {
        const std::int64_t peak = strongestOutlier(t, clusterEnd);
        gap = Gap{peak, peak + 1};
        click = judge(gap, hopRoom(peak, h0, limit), limit, settings, kOutlierBar) == Verdict::Click;
      }
      if (!click) click = matchedSingle(t, clusterEnd, h0, limit, settings, gap);
      // A long burst whose errors dip between its flags comes as several
      // candidates, each failing against a level measured on the others:
      // the clusters that follow closely are judged with it as one.
      if (!click && verdict == Verdict::Onset) {
        Gap burst;
        std::int64_t burstEnd = clusterEnd;
        if (burstFrom(candidate, clusterEnd, burst, burstEnd) &&
            judge(burst, hopRoom(burst.start, h0, limit), limit, settings, 1.0) == Verdict::Click) {
          gap = burst;
          click = true;
          clusterEnd = burstEnd;
        }
      }
      if (!click) {
        if (verdict == Verdict::Onset) deferred_.push_back(candidate);
        continue;
      }
      repair(gap, limit, settings);
    }
    found.push_back(gap);
    refreshErrors(gap);
    pos = std::max(gap.end, t + 1);
  }
  scanFrom_ = pos;
  // A click that passed at the hop's level but not against the errors
  // beside it may have failed for the clicks around it, in dense crackle:
  // once those are repaired, it is judged again; and once more after the
  // next hop, whose clicks may have been the ones beside it.
  std::vector<Gap> failed;
  if (found.size() == foundBefore) {
    failed.swap(deferred_);
  } else {
    for (Gap gap : deferred_) {
      const Gap candidate = gap;
      if (judge(gap, hopRoom(gap.start, h0, limit), limit, settings, 1.0) != Verdict::Click) {
        failed.push_back(candidate);
        continue;
      }
      repair(gap, limit, settings);
      found.push_back(gap);
      refreshErrors(gap);
    }
  }
  for (Gap gap : carried_) {
    if (judge(gap, hopRoom(gap.start, carriedFrom_, limit), limit, settings, 1.0) != Verdict::Click) continue;
    repair(gap, limit, settings);
    late.push_back(gap);
    refreshErrors(gap);
  }
  carried_.swap(failed);
  carriedFrom_ = h0;
}

// Whether the gap's errors come again a period or more away (see
// kRepeatWidth): a pulse of the music's own excitation, not a click. The
// errors are those of the signal repaired so far, up to limit.
bool WideChannel::repeatsPeriod(Gap gap, std::int64_t limit) {
  const std::int64_t w = gap.end - gap.start;
  if (w < kRepeatWidth) return false;
  // The other stretches must not overlap the gap: a slow pulse's errors
  // repeat themselves a few frames on.
  const std::int64_t minLag = std::max(kMinPeriod, w);
  const std::int64_t from = std::max(gap.start - kMaxPeriod, base_ + kOrder);
  const std::int64_t to = std::min(gap.end + kMaxPeriod, limit);
  if (gap.start - from < minLag && to - gap.end < minLag) return false;
  levelErrors(from, to);
  const double need = std::max(kRepeatFloor, std::tanh(kRepeatZ / std::sqrt(static_cast<double>(w - 3))));
  return repeatsOf(levelErrors_.data(), to - from, gap.start - from, w, minLag, need, repeatEnergy_) >= kRepeats;
}

// A single-sample click in loud music: its errors are no larger than the
// music's own, but the matched errors, which gather the whole response of
// the prediction-error filter to it, stand out of their own scale. The
// sample of [from, to) where they peak is a click when they exceed
// matchedSingle times that scale there and its repair changes it clearly.
bool WideChannel::matchedSingle(std::int64_t from, std::int64_t to, std::int64_t h0, std::int64_t limit,
                                const WideSettings& settings, Gap& gap) {
  std::int64_t peak = from;
  float most = -1;
  for (std::int64_t u = from; u < std::min(to, errorsEnd_); ++u) {
    const float m = std::abs(matched_[static_cast<std::size_t>(u - hopStart_)]);
    if (m > most) {
      most = m;
      peak = u;
    }
  }
  if (most <= settings.matchedSingle * matchedScale_) return false;
  const Gap single{peak, peak + 1};
  const Gap space = hopRoom(peak, h0, limit);
  if (single.start < space.start || single.end > space.end) return false;
  const double sigma2 = hopScale_ * hopScale_;
  (void)score(single, sigma2, 0);
  if (!clearlyBetter(single, sigma2, settings)) return false;
  gap = single;
  return true;
}

// The matched errors of the music have the scale of its errors times the
// norm of the prediction-error filter.
void WideChannel::setMatchedThreshold(const WideSettings& settings) {
  double energy = 1;
  for (const float a : coeffs_) energy += double{a} * a;
  matchedThreshold_ = static_cast<float>(settings.matchedMultiple * hopScale_ * std::sqrt(energy));
}

// The sample of [from, to) where the smaller of the forward and the backward
// error is largest: a click shows in both at once, music rarely does.
std::int64_t WideChannel::strongestOutlier(std::int64_t from, std::int64_t to) const {
  std::int64_t peak = from;
  float most = -1;
  for (std::int64_t u = from; u < std::min(to, errorsEnd_); ++u) {
    const auto i = static_cast<std::size_t>(u - hopStart_);
    const float both = std::min(std::abs(forward_[i]), std::abs(*backwardAt(u)));
    if (both > most) {
      most = both;
      peak = u;
    }
  }
  return peak;
}

// What a candidate within space is: its extent searched, then tested
// against the local level of the errors.
WideChannel::Verdict WideChannel::judge(Gap& gap, Gap space, std::int64_t limit, const WideSettings& settings,
                                        double bar) {
  gap = Gap{std::max(gap.start, space.start), std::min(gap.end, space.end)};
  if (gap.end <= gap.start) return Verdict::Music;
  // The extent is searched at the hop's scale; the local scale, never
  // smaller, can only lower the score, so it is found only for the
  // candidates that pass at the hop's.
  double best = 0;
  scored_.clear();
  gap = searchExtent(gap, space, hopScale_ * hopScale_, settings, settings.gainPerSample, best);
  if (best <= settings.baseGain) return Verdict::Music;
  const double scale = localScale(gap, limit, settings.levelDecileWeight);
  // The search left the interpolation of gap in place.
  const double atLocal = scale > hopScale_ ? rescore(gap, scale * scale, settings.gainPerSample) : best;
  if (atLocal <= bar * settings.baseGain) return retryRefitted(gap, space, limit, settings, bar);
  if (!clearlyBetter(gap, scale * scale, settings)) return retryRefitted(gap, space, limit, settings, bar);
  if (repeatsPeriod(gap, limit)) return Verdict::Repeats;
  // A click once found, its extent is what explains it best at a price per
  // sample near what a sample of music alone would gain: the decaying end
  // of a click is worth taking with it.
  double extended = 0;
  gap = searchExtent(gap, space, scale * scale, settings, settings.extentPerSample, extended, true);
  return Verdict::Click;
}

// A click that holds most of the energy of the stretch the hop's model was
// fitted on makes that model its own: the music around it, even silence,
// then leaves errors as large as the click's, and the click fails the test
// against them. Once a hop, such a candidate is judged again with the model
// fitted with the click's frames (and the start of its tail) left out.
WideChannel::Verdict WideChannel::retryRefitted(Gap& gap, Gap space, std::int64_t limit,
                                                const WideSettings& settings, double bar) {
  if (refitted_) return Verdict::Onset;
  if (signalEnergy(gap.start, gap.end) <= kDominantShare * windowEnergy_) return Verdict::Onset;
  refitted_ = true;
  fitWithout(gap);
  computeErrors(hopStart_, errorsEnd_);
  setMatchedThreshold(settings);
  return judge(gap, space, limit, settings, bar);
}

// Fits the hop's model again on its stretch with the gap's frames, and
// kLeftOutTail after them, left out.
void WideChannel::fitWithout(Gap gap) {
  modelScratch_.assign(at(modelStart_), at(modelEnd_));
  const std::int64_t from = std::clamp(gap.start - kLevelGuard, modelStart_, modelEnd_);
  const std::int64_t to = std::clamp(gap.end + kLeftOutTail, from, modelEnd_);
  std::fill(modelScratch_.begin() + (from - modelStart_), modelScratch_.begin() + (to - modelStart_), 0.0f);
  (void)fitter_.fit(modelScratch_.data(), modelEnd_ - modelStart_, kOrder, coeffs_);
}

bool WideChannel::processEcho(Gap gap, std::int64_t hopStart, std::int64_t limit, const WideSettings& settings) {
  if (hopStart == hopStart_) return echo(gap, limit, settings);
  for (EarlierModel& earlier : earlier_) {
    if (earlier.hopStart != hopStart) continue;
    swapModels(earlier);
    const bool repaired = echo(gap, limit, settings);
    swapModels(earlier);
    return repaired;
  }
  return false;
}

void WideChannel::swapModels(EarlierModel& earlier) {
  std::swap(coeffs_, earlier.coeffs);
  std::swap(interpolator_, earlier.interpolator);
  std::swap(hopScale_, earlier.scale);
  std::swap(modelValid_, earlier.valid);
}

bool WideChannel::echo(Gap gap, std::int64_t limit, const WideSettings& settings) {
  if (!modelValid_) return false;
  const Gap space = room(gap.start, std::max<std::int64_t>(base_ + kOrder, kOrder), limit - kOrder);
  if (gap.start < space.start || gap.end > space.end) return false;
  if (gap.tailFrom != 0) return echoTail(gap, limit, settings);
  const double scale = localScale(gap, limit, settings.levelDecileWeight);
  if (score(gap, scale * scale, settings.crossGainPerSample) <= settings.crossBaseGain) return false;
  if (!clearlyBetter(gap, scale * scale, settings)) return false;
  repair(gap, limit, settings);
  return true;
}

}  // namespace vantelo
