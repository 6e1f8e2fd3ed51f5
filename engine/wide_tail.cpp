// The wide repair's tails: what a scratch or the stylus's ringing leaves
// after the onset that the click test finds, fitted and taken off.
#include <algorithm>
#include <cmath>

#include "engine/wide_detector.h"

namespace vantelo {

using namespace wide;

namespace {

// The lengths tried for a tail (onset and tail), and the time constants of
// a plain decay as shares of its length.
constexpr std::int64_t kTailLengths[] = {24, 32, 48, 64, 96, 128, 192, 256};
constexpr double kTailShapes[] = {0.125, 0.25, 0.5};
// A scratch that no onset announced: the rises tried for its pulse; the
// share of the energy the hop's model was fitted on that the frames after
// its cluster must hold, within kPulseSpan; and how many of the cluster's
// first frames its pulse may start after.
constexpr double kPulseRises[] = {4, 8, 16};
constexpr double kPulseShare = 0.3;
constexpr std::int64_t kPulseSpan = 256;
constexpr std::int64_t kPulseStarts = 16;
// A scratch's pulse towers over the music before it: its height must reach
// kPulseOverLevel times the root-mean-square level of the kLevelBefore
// frames before it. On the tune excerpts (and a second damage of the
// extra ones) every true pulse the fit found stood 2.8 times or more above
// that level, and the false ones (drum hits, vowels, orchestral swells)
// 0.5 to 1.9 times.
constexpr double kPulseOverLevel = 2.0;
constexpr std::int64_t kLevelBefore = 1024;
// After an onset that fails as a click and shows no plain decay, the pulse
// may start in the first kOnsetStarts frames of its cluster (whose backward
// errors begin a few frames early), and must span at least kOnsetPulse
// frames: rising pulses shorter than that there were drum hits (at 96
// frames in the electronic tune excerpt), while the scratches found were
// 128 frames or longer. Starting anywhere in the first 16 frames found no
// more, and cost 5 % more on dense crackle.
constexpr std::int64_t kOnsetStarts = 4;
constexpr std::int64_t kOnsetPulse = 128;
// The widths an onset is tried at, up to where a scratch's rise turns, and
// how much longer than that rise its tail must be.
constexpr std::int64_t kRiseWidths[] = {4, 6, 8, 12, 16, 24};
constexpr std::int64_t kTailOverRise = 2;
// What more, in units of σ², a tail after an onset risen to its turn must
// explain: the best of six widths gains some 2·ln 6 more by chance.
// On the tune set's speech at -s high, a vowel's 168 frames were taken off
// as a tail that passed at 12.8 against 12.
constexpr double kRisenTailExtra = 4.0;

std::size_t lengthIndex(std::int64_t length) {
  return static_cast<std::size_t>(std::find(std::begin(kTailLengths), std::end(kTailLengths), length) -
                                  std::begin(kTailLengths));
}
// The tail is tapered to nothing over this share of it, so that its end
// leaves no step.
constexpr double kTailTaper = 0.1;
// What a tail must explain of the error energy the onset's repair leaves
// above the music's own, and how high it must start against the onset's
// largest change.
constexpr double kTailExplained = 0.5;
constexpr double kTailHeight = 0.3;
// Before the full search, a tail must show at a middle and a long length,
// with the middle time constant or the ringing, as a fifth of what the
// test asks for: the onsets of dense crackle, which leave errors beside
// them that no tail explains, stop there.
constexpr std::size_t kScreenLengths[] = {3, 6};
constexpr std::size_t kScreenShape = 1;
constexpr double kScreenShare = 0.2;
// A ringing tail's resonance is measured over at most this many frames
// after the onset; it must decay by no more than kMinPoleRadius a frame and
// lie above kMinRingOmega radians a frame (music below it is the model's).
constexpr std::int64_t kRingSpan = 64;
constexpr double kMinPoleRadius = 0.8;
constexpr double kMinRingOmega = 0.2;
// The tail lengths tried for a ringing, in its time constants.
constexpr double kRingSpanTaus = 6.0;

// Whether a tail of this many frames suits the ringing: a ringing dies away
// over a few of its time constants, a shorter tail cuts it off, a longer
// one adds only music.
bool ringSpans(const WideChannel::TailShape& ringing, double tailLength) {
  return tailLength >= ringing.tau && tailLength <= kRingSpanTaus * ringing.tau;
}

// A pulse's rise takes at most half of it; its decay's time constant is
// share of what is left.
bool riseFits(double rise, double tailLength) { return 2 * rise <= tailLength; }
WideChannel::TailShape risingTail(double share, double rise, double tailLength) {
  return WideChannel::TailShape{share * (tailLength - rise), 0, rise};
}

}  // namespace

// The unit tail over [onset.end, end): a decay of time constant shape.tau,
// times the cosine (or with sine, the sine) of shape.omega for a ringing
// one, tapered at its end.
void WideChannel::makePulse(Gap onset, std::int64_t end, TailShape shape, bool sine) {
  const std::int64_t n = end - onset.end;
  const double taper = std::max(1.0, kTailTaper * static_cast<double>(n));
  pulse_.resize(static_cast<std::size_t>(n));
  const double decay = std::exp(-1.0 / shape.tau);
  // The taper's ramp is 1 until its last taper frames.
  auto ramp = [&](std::int64_t i) {
    const auto left = static_cast<double>(n - i);
    return left >= taper ? 1.0 : left / taper;
  };
  double level = 1.0;
  if (shape.rise > 0) {
    const auto rise = static_cast<std::int64_t>(shape.rise);
    for (std::int64_t i = 0; i < n; ++i) {
      double v = 1.0;
      if (i < rise) {
        v = static_cast<double>(i + 1) / static_cast<double>(rise);
      } else {
        v = level;
        level *= decay;
      }
      pulse_[static_cast<std::size_t>(i)] = static_cast<float>(v * ramp(i));
    }
    return;
  }
  if (shape.omega == 0) {
    for (std::int64_t i = 0; i < n; ++i, level *= decay) pulse_[static_cast<std::size_t>(i)] = static_cast<float>(level * ramp(i));
    return;
  }
  // The oscillation turned by a rotation each frame: cos and sin of
  // omega·i without a call to either per frame.
  const double turnCos = std::cos(shape.omega);
  const double turnSin = std::sin(shape.omega);
  double c = 1.0;
  double s = 0.0;
  for (std::int64_t i = 0; i < n; ++i, level *= decay) {
    pulse_[static_cast<std::size_t>(i)] = static_cast<float>(level * ramp(i) * (sine ? s : c));
    const double nextC = c * turnCos - s * turnSin;
    s = s * turnCos + c * turnSin;
    c = nextC;
  }
}

// Interpolates the onset into values_; returns the error energy within the
// interpolation's reach, up to onset.end + kOrder, that the interpolation
// leaves.
double WideChannel::interpolateOnset(Gap onset) {
  const double gain = interpolator_.interpolate(at(onset.start), 0, onset.end - onset.start, coeffs_, kOrder, values_);
  return interpolator_.energyBefore() - gain;
}

// After interpolateOnset: the errors over [onset.start, end + kOrder) with
// the onset interpolated and the tail as it stands.
void WideChannel::prepareTail(Gap onset, std::int64_t end) {
  const std::int64_t w = onset.end - onset.start;
  fitSignal_.assign(at(onset.start - kOrder), at(onset.start - kOrder) + (end + 2 * kOrder - onset.start));
  for (std::int64_t i = 0; i < w; ++i) fitSignal_[static_cast<std::size_t>(kOrder + i)] = static_cast<float>(values_[static_cast<std::size_t>(i)]);
  repairedErrors_.resize(static_cast<std::size_t>(end + kOrder - onset.start));
  ar::forwardErrors(fitSignal_.data() + kOrder, end + kOrder - onset.start, coeffs_, kOrder, repairedErrors_.data());
}

// The errors of the pulse alone, with its onset interpolated in turn, into
// errors. Both the interpolation and the errors are linear in the samples,
// so taking A times the pulse off leaves the errors e − A·q.
void WideChannel::pulseErrors(Gap onset, std::int64_t end, std::vector<float>& errors) {
  const std::int64_t w = onset.end - onset.start;
  const std::int64_t n = end + kOrder - onset.start;
  pulseSignal_.assign(static_cast<std::size_t>(n + kOrder), 0.0f);
  std::copy(pulse_.begin(), pulse_.end(), pulseSignal_.begin() + kOrder + w);
  // Before the pulse the signal is silent.
  interpolator_.holdErrors(pulseSignal_.data(), kOrder, kOrder + w + kOrder, coeffs_, kOrder, kOrder + w);
  (void)interpolator_.interpolate(pulseSignal_.data(), kOrder, kOrder + w, coeffs_, kOrder, values_);
  interpolator_.forgetErrors();
  for (std::int64_t i = 0; i < w; ++i) pulseSignal_[static_cast<std::size_t>(kOrder + i)] = static_cast<float>(values_[static_cast<std::size_t>(i)]);
  errors.resize(static_cast<std::size_t>(n));
  ar::forwardErrors(pulseSignal_.data() + kOrder, n, coeffs_, kOrder, errors.data());
}

// How the tail of this shape over [onset.end, end) fits the errors
// prepareTail left, by least squares: its amplitudes into fit, and how much
// it lowers the error energy (0 when it cannot be fitted).
double WideChannel::fitTail(Gap onset, std::int64_t end, TailShape shape, TailFit& fit) {
  makePulse(onset, end, shape, false);
  pulseErrors(onset, end, pulseErrors_);
  const std::size_t n = pulseErrors_.size();
  double b1 = 0;
  double c11 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    b1 += double{pulseErrors_[i]} * repairedErrors_[i];
    c11 += double{pulseErrors_[i]} * pulseErrors_[i];
  }
  if (shape.omega == 0) {
    if (c11 <= 0) return 0;
    fit = TailFit{b1 / c11, 0};
    return b1 * b1 / c11;
  }
  // A ringing tail: a cosine and a sine of the resonance, any phase.
  makePulse(onset, end, shape, true);
  pulseErrors(onset, end, sineErrors_);
  double b2 = 0;
  double c12 = 0;
  double c22 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    b2 += double{sineErrors_[i]} * repairedErrors_[i];
    c12 += double{pulseErrors_[i]} * sineErrors_[i];
    c22 += double{sineErrors_[i]} * sineErrors_[i];
  }
  const double det = c11 * c22 - c12 * c12;
  if (det <= 1e-9 * c11 * c22) return 0;
  fit = TailFit{(b1 * c22 - b2 * c12) / det, (b2 * c11 - b1 * c12) / det};
  return fit.cosine * b1 + fit.sine * b2;
}

// The largest change the last interpolation of the onset makes.
double WideChannel::onsetPeak(Gap onset) {
  double peak = 0;
  for (std::int64_t t = onset.start; t < onset.end; ++t) {
    peak = std::max(peak, std::abs(*at(t) - values_[static_cast<std::size_t>(t - onset.start)]));
  }
  return peak;
}

// The resonance of what follows the onset, when it rings: a two-pole
// predictor of the signal's first differences (which leave out most of the
// music below the resonance) over [onset.end, end), whose poles are a
// complex pair close enough to the unit circle and high enough in pitch.
bool WideChannel::ringingAfter(Gap onset, std::int64_t end, TailShape& shape) {
  end = std::min(end, onset.end + kRingSpan);
  double s11 = 0;
  double s12 = 0;
  double s22 = 0;
  double r1 = 0;
  double r2 = 0;
  for (std::int64_t t = onset.end + 3; t < end; ++t) {
    const double d0 = double{*at(t)} - *at(t - 1);
    const double d1 = double{*at(t - 1)} - *at(t - 2);
    const double d2 = double{*at(t - 2)} - *at(t - 3);
    s11 += d1 * d1;
    s12 += d1 * d2;
    s22 += d2 * d2;
    r1 += d0 * d1;
    r2 += d0 * d2;
  }
  const double det = s11 * s22 - s12 * s12;
  if (det <= 1e-9 * s11 * s22) return false;
  const double a1 = (r1 * s22 - r2 * s12) / det;
  const double a2 = (r2 * s11 - r1 * s12) / det;
  if (a1 * a1 + 4 * a2 >= 0) return false;  // real poles: no oscillation
  const double radius = std::sqrt(-a2);
  if (radius < kMinPoleRadius || radius >= 1.0) return false;
  const double omega = std::acos(std::clamp(a1 / (2 * radius), -1.0, 1.0));
  if (omega < kMinRingOmega) return false;
  shape = TailShape{-1.0 / std::log(radius), omega};
  return true;
}

// A scratch starts with a sharp onset, which the search finds, and goes on
// with a slow tail that the music's own model predicts well, so that no
// flag marks its end; a grain that strikes the stylus's resonance leaves it
// ringing, which the model, fitted over the ringing too, predicts as well.
// The tail is taken as a decaying pulse, or a decaying oscillation at the
// resonance, of unknown amplitude after the onset, fitted by least squares
// for each length and time constant.
bool WideChannel::findTail(Gap& gap, Gap space, std::int64_t limit, const WideSettings& settings, TailFit& fit) {
  const std::int64_t longest = std::min({space.end, limit - kOrder, gap.start + settings.maxWidth});
  if (longest < gap.end + 8) return false;
  double bestGain = 0;
  Gap best = searchTail(gap, longest, settings, fit, bestGain);
  // An onset risen to its turn was chosen among several widths: its tail
  // must explain more.
  const double extra = best.tailFrom > gap.end ? kRisenTailExtra : 0.0;
  if (best.tailFrom == 0 || !tailPasses(best, bestGain, limit, settings, extra)) return false;
  gap = best;
  return true;
}

// The root-mean-square level of the kLevelBefore frames before frame t (0
// when none are held).
double WideChannel::levelBefore(std::int64_t t) const {
  const std::int64_t from = std::max(base_, t - kLevelBefore);
  return t > from ? std::sqrt(signalEnergy(from, t) / static_cast<double>(t - from)) : 0.0;
}

// A scratch whose pulse rises over several frames leaves no onset that the
// click test takes for one: its start flags a few frames of errors no larger
// than loud music's, and interpolating them explains little. Where the
// frames after such a cluster hold much of the energy the hop's model was
// fitted on (a loud pulse on quieter music), a pulse that rises, then
// decays, is fitted after each of its first frames, and the best taken off
// when it explains clearly more than a tail must and towers over the music
// before it. afterOnset: the cluster is an onset that failed as a click.
bool WideChannel::risingScratch(std::int64_t from, std::int64_t to, Gap space, std::int64_t limit,
                                const WideSettings& settings, Gap& gap, TailFit& fit, bool afterOnset) {
  const std::int64_t starts = afterOnset ? kOnsetStarts : kPulseStarts;
  const std::int64_t shortest = afterOnset ? kOnsetPulse : 0;
  if (signalEnergy(from, std::min(from + kPulseSpan, modelEnd_)) <= kPulseShare * windowEnergy_) return false;
  const std::int64_t longest = std::min({space.end, limit - kOrder, from + settings.maxWidth});
  if (longest - from < shortest) return false;
  double bestGain = 0;
  Gap best{};
  TailFit bestFit;
  for (std::int64_t s = std::max(from, space.start); s < std::min(to, from + starts); ++s) {
    const Gap onset{s, s + 1};
    if (longest < onset.end + 8) break;
    double gain = 0;
    TailFit trial;
    Gap found = onset;
    TailCosts costs{};
    if (bestTail(onset, longest, settings, trial, gain, found, costs, true) && gain > bestGain) {
      bestGain = gain;
      best = found;
      bestFit = trial;
    }
  }
  if (best.tailFrom == 0 || best.end - best.start < shortest) return false;
  const double scale = std::max(hopScale_, localScale(best, limit, settings.levelDecileWeight));
  if (bestGain / (scale * scale) <= settings.pulseGain) return false;
  if (bestFit.height() < kPulseOverLevel * levelBefore(best.start)) return false;
  gap = best;
  fit = bestFit;
  return true;
}

// The best tail after the onset or after the onset risen to its turn: the
// risen onset is taken when, with its tail, it leaves less error, at the
// price per frame of a click's extent, than the onset as found does with
// its best tail of the same length.
WideChannel::Gap WideChannel::searchTail(Gap onset, std::int64_t longest, const WideSettings& settings, TailFit& fit,
                                         double& bestGain) {
  Gap best = onset;
  TailCosts found{};
  bestTail(onset, longest, settings, fit, bestGain, best, found);
  // A scratch rises over a tenth of its width, and the search, which grows
  // an onset a few frames at a time, stops short of where the rise turns
  // into the tail: the onset is tried again up to that turn, when the
  // onset as found leaves errors beside it that a tail could explain.
  Gap risen;
  if (found.open && risenOnset(onset, longest, settings, risen)) {
    TailCosts rising{};
    TailFit risenFit;
    double risenGain = 0;
    Gap risenBest = risen;
    // A scratch's tail is far longer than its rise.
    if (bestTail(risen, longest, settings, risenFit, risenGain, risenBest, rising) &&
        risenBest.end - risenBest.tailFrom >= kTailOverRise * (risen.end - risen.start)) {
      const double sigma2 = hopScale_ * hopScale_;
      const std::size_t k = lengthIndex(risenBest.end - onset.start);
      const double price = settings.extentPerSample * sigma2;
      const double risenCost = rising.left[k] + price * static_cast<double>(risen.end - risen.start);
      const double foundCost = found.left[k] + price * static_cast<double>(onset.end - onset.start);
      if (risenCost < foundCost) {
        best = risenBest;
        fit = risenFit;
        bestGain = risenGain;
      }
    }
  }
  return best;
}

// Whether a tail that explains gain passes against the local level, with
// extra asked of it beyond the tail test.
bool WideChannel::tailPasses(Gap best, double gain, std::int64_t limit, const WideSettings& settings,
                             double extra) {
  const double scale = std::max(hopScale_, localScale(best, limit, settings.levelDecileWeight));
  // A ringing tail has more to fit (its resonance, and two amplitudes), so
  // it must gain more.
  return gain / (scale * scale) > (best.shape.omega != 0 ? settings.ringGain : settings.tailGain) + extra;
}

// The onset's end where the interpolation explains most at the click
// test's price per frame, among a few frames up to a rise's turn; true when
// that is past the onset as found and passes that test.
bool WideChannel::risenOnset(Gap onset, std::int64_t longest, const WideSettings& settings, Gap& risen) {
  const double sigma2 = hopScale_ * hopScale_;
  // The widths share their start: the errors are filtered once, and each
  // width's gain is the last of the same substitution's rows.
  auto tried = [&](std::int64_t width) { return onset.start + width > onset.end && onset.start + width + 8 <= longest; };
  std::int64_t widest = onset.end - onset.start;
  for (const std::int64_t width : kRiseWidths) {
    if (tried(width)) widest = std::max(widest, width);
  }
  interpolator_.holdErrors(at(onset.start), 0, widest + kOrder, coeffs_, kOrder);
  auto worth = [&](std::int64_t width) {
    const double gain = interpolator_.heldGain(0, width);
    return gain / sigma2 - settings.gainPerSample * static_cast<double>(width);
  };
  double most = worth(onset.end - onset.start);
  risen = onset;
  for (const std::int64_t width : kRiseWidths) {
    if (!tried(width)) continue;
    const double w = worth(width);
    if (w > most) {
      most = w;
      risen = Gap{onset.start, onset.start + width};
    }
  }
  interpolator_.forgetErrors();
  // The risen onset must pass as a click would.
  return risen.end != onset.end && most > settings.baseGain;
}

// The best tail after this onset, within [onset.start, longest): when one
// explains more than gain, best becomes the whole click, fit its
// amplitudes and gain what it explains; returns whether it did.
bool WideChannel::bestTail(Gap onset, std::int64_t longest, const WideSettings& settings, TailFit& fit,
                           double& bestGain, Gap& best, TailCosts& costs, bool rising) {
  const double sigma2 = hopScale_ * hopScale_;
  // A tail shows first where the repaired onset meets it: the errors there
  // stay well above the music's own. (Most onsets of dense crackle stop
  // here, before the errors past the interpolation's reach are worked out.)
  const double near = interpolateOnset(onset);
  if (near - sigma2 * static_cast<double>(onset.end + kOrder - onset.start) <= settings.tailGain * sigma2) return false;
  // The error energy with the onset repaired and no pulse, for every length
  // at once: the interpolation's, then the errors past its reach one by
  // one.
  prepareTail(onset, longest);
  static_assert(std::size(kTailLengths) == std::size(TailCosts{}.left));
  double energy = near;
  std::int64_t summed = onset.end;
  for (std::size_t k = 0; k < std::size(kTailLengths); ++k) {
    const std::int64_t end = std::min(onset.start + kTailLengths[k], longest);
    for (; summed < end; ++summed) {
      const double e = repairedErrors_[static_cast<std::size_t>(summed + kOrder - onset.start)];
      energy += e * e;
    }
    costs.left[k] = energy;
  }
  costs.open = true;
  const double peak = onsetPeak(onset);
  TailShape ringing;
  const bool rings = ringingAfter(onset, longest, ringing);
  if (!tailShows(onset, longest, costs, peak, rings ? &ringing : nullptr, settings, rising)) return false;
  bool found = false;
  for (std::size_t k = 0; k < std::size(kTailLengths); ++k) {
    const std::int64_t end = onset.start + kTailLengths[k];
    // The energy left with no pulse, the window grown to this length.
    const double a = costs.left[k];
    double excess = 0;
    if (!tailRoom(onset, k, longest, costs, settings, excess)) continue;
    auto consider = [&](TailShape shape) {
      TailFit trial;
      const double gain = fitTail(onset, end, shape, trial);
      // The tail must explain most of what the onset's repair leaves above
      // the music's own errors, and start about as high as the onset
      // reached: a small pulse fitted to what a click left is no scratch.
      if (gain < kTailExplained * excess || trial.height() < kTailHeight * peak) return;
      costs.left[k] = std::min(costs.left[k], a - gain);
      if (gain > bestGain) {
        bestGain = gain;
        best = Gap{onset.start, end, onset.end, shape};
        fit = trial;
        found = true;
      }
    };
    const auto tailLength = static_cast<double>(end - onset.end);
    for (const double share : kTailShapes) consider(TailShape{share * tailLength, 0});
    if (rings && ringSpans(ringing, tailLength)) consider(ringing);
    if (rising) {
      for (const double rise : kPulseRises) {
        if (!riseFits(rise, tailLength)) continue;
        for (const double share : kTailShapes) consider(risingTail(share, rise, tailLength));
      }
    }
  }
  return found;
}

// Whether a tail of the middle time constant, or the ringing, explains a
// share of the errors the onset's repair leaves at one of the screening
// lengths; true too when none of them fits before longest.
bool WideChannel::tailShows(Gap onset, std::int64_t longest, const TailCosts& costs, double peak,
                            const TailShape* ringing, const WideSettings& settings, bool rising) {
  bool tried = false;
  for (const std::size_t k : kScreenLengths) {
    const std::int64_t end = onset.start + kTailLengths[k];
    tried = tried || fitsTail(onset, end, longest);
    double excess = 0;
    if (!tailRoom(onset, k, longest, costs, settings, excess)) continue;
    const auto tailLength = static_cast<double>(end - onset.end);
    TailShape shapes[2 + std::size(kPulseRises)] = {TailShape{kTailShapes[kScreenShape] * tailLength, 0}};
    std::size_t count = 1;
    if (rising) {
      for (const double rise : kPulseRises) {
        if (riseFits(rise, tailLength)) shapes[count++] = risingTail(kTailShapes[kScreenShape], rise, tailLength);
      }
    }
    if (ringing != nullptr && ringSpans(*ringing, tailLength)) shapes[count++] = *ringing;
    for (std::size_t i = 0; i < count; ++i) {
      TailFit trial;
      const double gain = fitTail(onset, end, shapes[i], trial);
      if (gain >= kScreenShare * excess && trial.height() >= kScreenShare * peak) return true;
    }
  }
  return !tried;
}

// Whether a tail may end at end: far enough past the onset, within
// longest.
bool WideChannel::fitsTail(Gap onset, std::int64_t end, std::int64_t longest) {
  return end >= onset.end + 8 && end <= longest;
}

// Whether a tail of the k-th length fits and the onset's repair leaves
// errors above the music's own there for it to explain; excess is how much.
bool WideChannel::tailRoom(Gap onset, std::size_t k, std::int64_t longest, const TailCosts& costs,
                           const WideSettings& settings, double& excess) const {
  const std::int64_t end = onset.start + kTailLengths[k];
  if (!fitsTail(onset, end, longest)) return false;
  const double sigma2 = hopScale_ * hopScale_;
  // No pulse can explain more than the errors left above the music's own.
  excess = costs.left[k] - sigma2 * static_cast<double>(end + kOrder - onset.start);
  return excess > settings.tailGain * sigma2;
}

// Takes the tail off, then interpolates the onset with the tail already
// clean.
void WideChannel::repairTail(Gap gap, TailFit fit, std::int64_t limit, const WideSettings& settings) {
  const Gap onset{gap.start, gap.tailFrom};
  const TailShape& shape = gap.shape;
  makePulse(onset, gap.end, shape, false);
  tail_.resize(pulse_.size());
  for (std::size_t i = 0; i < tail_.size(); ++i) tail_[i] = fit.cosine * pulse_[i];
  if (shape.omega != 0) {
    makePulse(onset, gap.end, shape, true);
    for (std::size_t i = 0; i < tail_.size(); ++i) tail_[i] += fit.sine * pulse_[i];
  }
  for (std::int64_t t = gap.tailFrom; t < gap.end; ++t) {
    const double v = *at(t) - tail_[static_cast<std::size_t>(t - gap.tailFrom)];
    *at(t) = static_cast<float>(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0));
  }
  repair(onset, limit, settings);
  occupy(gap);
}

// The other channel of a tail: the same onset, length and shape, its own
// amplitude, tested leniently.
bool WideChannel::echoTail(Gap gap, std::int64_t limit, const WideSettings& settings) {
  const Gap onset{gap.start, gap.tailFrom};
  (void)interpolateOnset(onset);
  prepareTail(onset, gap.end);
  TailFit fit;
  const double gain = fitTail(onset, gap.end, gap.shape, fit);
  if (gain <= 0) return false;
  const double scale = std::max(hopScale_, localScale(gap, limit, settings.levelDecileWeight));
  if (gain / (scale * scale) <= settings.crossTailGain) return false;
  repairTail(gap, fit, limit, settings);
  return true;
}

}  // namespace vantelo
