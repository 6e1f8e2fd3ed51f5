#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ar_model.h"
#include "engine/lsar.h"
#include "engine/wide_settings.h"

namespace vantelo {

// The fixed geometry of the wide repair. The work is done in hops of kHop
// frames at fixed stream positions, so that it never depends on how the
// input arrives.
namespace wide {
// Frames between refreshes of the detection model.
inline constexpr std::int64_t kHop = 512;
// Detection model: its order and the stretch it is fitted on, which ends
// kModelLook frames past the hop.
inline constexpr int kOrder = 32;
inline constexpr std::int64_t kModelWindow = 2048;
inline constexpr std::int64_t kModelLook = 256;
// The interpolation's model: at most this order, fitted on this stretch
// around the gap.
inline constexpr int kMaxOrder = 256;
inline constexpr std::int64_t kGapModelWindow = 2048;
// Below this order the detection model interpolates as well as a refitted
// one, for none of the refit's cost.
inline constexpr std::int64_t kMinRefitOrder = 48;
// How far before its hop a region may begin.
inline constexpr std::int64_t kMaxGrow = 32;
// Input a hop may read past its end: a candidate's flags, its widest
// extent and the interpolation's context after it.
inline constexpr std::int64_t kLookahead = 1024;
// How many hops after its own a channel tests the other's repairs of a
// hop again. The channels go side by side and wait on each other only for
// the echoes: at one hop, a hop dense with clicks in one channel held the
// other up; at four, dense crackle runs some 4 % faster, and what is
// repaired is the same to a hundredth of a decibel.
inline constexpr std::size_t kEchoLag = 4;
// Frames kept before the hop being worked on, for the models' stretches
// and the echoes still to come.
inline constexpr std::int64_t kHistory = 2048 + static_cast<std::int64_t>(kEchoLag - 1) * kHop;
// A robust scale never below this, in LSB, so that dither and digital
// silence do not flag everything.
inline constexpr double kMinScale = 0.5;

// The scale of a hop's prediction errors[0, n): the standard deviation the
// median size of every fourth one implies for Gaussian errors, never below
// kMinScale. scratch is working room.
[[nodiscard]] double errorScale(const float* errors, std::int64_t n, std::vector<float>& scratch);

// After an interpolation of a gap into values by interpolator, with the
// gap's samples as they were in present and the model's excitation power
// sigma2: moves values toward present as far as the click's evidence
// allows, for clicks small beside what the interpolation may miss (see
// GapInterpolator::keepUncertain). Loud clicks keep the interpolation.
void keepWhatIsLoose(ar::GapInterpolator& interpolator, const std::vector<double>& present, double sigma2,
                     std::vector<double>& values);
}  // namespace wide

// One channel of the wide repair: its input and repaired samples over a
// bounded stretch of frames, the detection in each hop, and the repairs.
class WideChannel {
public:
  // A tail's shape: its time constant in frames, and its resonance in
  // radians a frame (0: none, a plain decay).
  struct TailShape {
    double tau = 0;
    double omega = 0;
    // Frames over which a scratch's pulse rises before it decays (0: it
    // starts at its height).
    double rise = 0;
  };
  struct Gap {
    std::int64_t start = 0;
    std::int64_t end = 0;
    // A scratch's repair: frames [start, tailFrom) were interpolated and
    // [tailFrom, end) lost a tail of this shape: a decaying pulse, or with a
    // resonance, a decaying oscillation (the stylus ringing). tailFrom is 0
    // for a plain interpolation.
    std::int64_t tailFrom = 0;
    TailShape shape{};
  };

  // Appends the channel's samples of n frames, taken every stride values.
  void append(const std::int16_t* samples, std::size_t n, std::size_t stride);
  // Frames [base(), end()) are held.
  [[nodiscard]] std::int64_t base() const { return base_; }
  [[nodiscard]] std::int64_t end() const { return base_ + static_cast<std::int64_t>(input_.size()); }
  [[nodiscard]] std::int16_t input(std::int64_t frame) const { return input_[index(frame)]; }
  // The output sample of a frame: the input's, or the repair's.
  [[nodiscard]] std::int16_t output(std::int64_t frame) const { return static_cast<std::int16_t>(work_[index(frame)]); }
  // Forgets the frames before frame.
  void dropBefore(std::int64_t frame);

  // Finds and repairs the clicks that begin in frames [h0, h1), reading no
  // input at or past limit; appends the repaired gaps to found. Candidates
  // of the hop before that failed for the errors beside them are judged
  // again once this hop's clicks are repaired; those repaired go to late,
  // which the other channel does not echo: they lie in frames its echoes
  // may no longer change.
  void processHop(std::int64_t h0, std::int64_t h1, std::int64_t limit, const WideSettings& settings,
                  std::vector<Gap>& found, std::vector<Gap>& late);
  // Tests frames [gap) of this channel again with the lenient test, after
  // the other channel repaired them in the hop that began at hopStart: the
  // last one processed or one of the kEchoLag before it, whose model it is
  // judged with. Repairs them and returns true when they pass.
  bool processEcho(Gap gap, std::int64_t hopStart, std::int64_t limit, const WideSettings& settings);

private:
  [[nodiscard]] std::size_t index(std::int64_t frame) const { return static_cast<std::size_t>(frame - base_); }
  [[nodiscard]] float* at(std::int64_t frame) { return work_.data() + index(frame); }
  // The backward errors are held from kOrder frames before the hop.
  [[nodiscard]] float* backwardAt(std::int64_t frame) { return backward_.data() + (frame - hopStart_ + wide::kOrder); }
  [[nodiscard]] const float* backwardAt(std::int64_t frame) const {
    return backward_.data() + (frame - hopStart_ + wide::kOrder);
  }

  bool echo(Gap gap, std::int64_t limit, const WideSettings& settings);
  struct EarlierModel;
  void swapModels(EarlierModel& earlier);
  void computeErrors(std::int64_t from, std::int64_t to);
  void refreshErrors(Gap gap);
  [[nodiscard]] double signalEnergy(std::int64_t from, std::int64_t to) const;
  [[nodiscard]] bool errorsReach(std::int64_t t);
  [[nodiscard]] bool flagged(std::int64_t t) const;
  [[nodiscard]] bool burstFrom(Gap first, std::int64_t clusterEnd, Gap& burst, std::int64_t& burstEnd);
  [[nodiscard]] Gap candidateAt(std::int64_t t, std::int64_t& clusterEnd);
  [[nodiscard]] double localScale(Gap gap, std::int64_t limit, double decileWeight);
  void levelErrors(std::int64_t from, std::int64_t to);
  // The click test's score of the gap: the interpolation's gain over sigma2
  // less perSample a frame; rescore prices the last gap scored again.
  [[nodiscard]] double score(Gap gap, double sigma2, double perSample);
  [[nodiscard]] double rescore(Gap gap, double sigma2, double perSample) const;
  // The score of an extent that gains gain.
  [[nodiscard]] static double priced(double gain, Gap gap, double sigma2, double perSample);
  // With scored, the last score() was of gap. Leaves the interpolation of
  // the gap it returns in place.
  [[nodiscard]] Gap searchExtent(Gap gap, Gap room, double sigma2, const WideSettings& settings, double perSample,
                                 double& best, bool scored = false);
  [[nodiscard]] bool matchedSingle(std::int64_t from, std::int64_t to, std::int64_t h0, std::int64_t limit,
                                   const WideSettings& settings, Gap& gap);
  [[nodiscard]] std::int64_t strongestOutlier(std::int64_t from, std::int64_t to) const;
  // What a candidate is, once judge() has searched its extent: music, an
  // onset that passes at the hop's scale but not as a click by itself
  // (a scratch may start there), a click, or a click's look-alike that
  // comes again each period (a voice's pulse).
  enum class Verdict { Music, Onset, Click, Repeats };
  [[nodiscard]] Verdict judge(Gap& gap, Gap space, std::int64_t limit, const WideSettings& settings, double bar);
  [[nodiscard]] Verdict retryRefitted(Gap& gap, Gap space, std::int64_t limit, const WideSettings& settings,
                                      double bar);
  void setMatchedThreshold(const WideSettings& settings);
  [[nodiscard]] Gap hopRoom(std::int64_t at, std::int64_t h0, std::int64_t limit) const;
  [[nodiscard]] Gap room(std::int64_t at, std::int64_t lowest, std::int64_t highest) const;
  [[nodiscard]] bool clearlyBetter(Gap gap, double sigma2, const WideSettings& settings);
  [[nodiscard]] bool repeatsPeriod(Gap gap, std::int64_t limit);
  void repair(Gap gap, std::int64_t limit, const WideSettings& settings);
  // A tail's amplitudes: of the decay times the cosine (the decay alone
  // for a pulse) and times the sine.
  struct TailFit {
    double cosine = 0;
    double sine = 0;
    [[nodiscard]] double height() const { return std::hypot(cosine, sine); }
  };
  // The tail test: whether the onset gap, followed by a decaying pulse or
  // oscillation, explains the signal clearly better than the onset alone;
  // on success gap becomes the whole click and fit the tail's amplitudes.
  [[nodiscard]] bool findTail(Gap& gap, Gap space, std::int64_t limit, const WideSettings& settings, TailFit& fit);
  // The scratch test for a cluster the click test takes for music, or
  // (afterOnset) for an onset that failed as a click with no plain decay
  // after it: a loud pulse that rises over some frames and decays, fitted
  // whole.
  [[nodiscard]] bool risingScratch(std::int64_t from, std::int64_t to, Gap space, std::int64_t limit,
                                   const WideSettings& settings, Gap& gap, TailFit& fit, bool afterOnset = false);
  [[nodiscard]] double levelBefore(std::int64_t t) const;
  [[nodiscard]] Gap searchTail(Gap onset, std::int64_t longest, const WideSettings& settings, TailFit& fit,
                               double& bestGain);
  [[nodiscard]] bool tailPasses(Gap best, double gain, std::int64_t limit, const WideSettings& settings,
                                double extra);
  void fitWithout(Gap gap);
  [[nodiscard]] bool risenOnset(Gap onset, std::int64_t longest, const WideSettings& settings, Gap& risen);
  // The error energy each tail length leaves, with the best tail of that
  // length or none; whether the onset's repair leaves errors near it that a
  // tail could explain.
  struct TailCosts {
    double left[8] = {};
    bool open = false;
  };
  // With rising, pulses that rise before they decay are tried too.
  bool bestTail(Gap onset, std::int64_t longest, const WideSettings& settings, TailFit& fit, double& bestGain,
                Gap& best, TailCosts& costs, bool rising = false);
  [[nodiscard]] bool tailShows(Gap onset, std::int64_t longest, const TailCosts& costs, double peak,
                               const TailShape* ringing, const WideSettings& settings, bool rising);
  [[nodiscard]] static bool fitsTail(Gap onset, std::int64_t end, std::int64_t longest);
  [[nodiscard]] bool tailRoom(Gap onset, std::size_t k, std::int64_t longest, const TailCosts& costs,
                              const WideSettings& settings, double& excess) const;
  [[nodiscard]] double interpolateOnset(Gap onset);
  void prepareTail(Gap onset, std::int64_t end);
  [[nodiscard]] double fitTail(Gap onset, std::int64_t end, TailShape shape, TailFit& fit);
  void pulseErrors(Gap onset, std::int64_t end, std::vector<float>& errors);
  void makePulse(Gap onset, std::int64_t end, TailShape shape, bool sine);
  [[nodiscard]] bool ringingAfter(Gap onset, std::int64_t end, TailShape& shape);
  [[nodiscard]] double onsetPeak(Gap onset);
  void repairTail(Gap gap, TailFit fit, std::int64_t limit, const WideSettings& settings);
  [[nodiscard]] bool echoTail(Gap gap, std::int64_t limit, const WideSettings& settings);
  void occupy(Gap gap);
  void fillGap(Gap gap);

  std::int64_t base_ = 0;
  std::vector<std::int16_t> input_;
  // The repaired signal so far (the input where nothing was repaired), as
  // the floats the models read; every value is a whole int16.
  std::vector<float> work_;

  // This hop's model, errors and scale.
  std::int64_t hopStart_ = 0;
  std::int64_t errorsEnd_ = 0;
  std::int64_t limit_ = 0;
  float coeffs_[wide::kOrder] = {};
  // The matched errors filter the backward errors again with the forward
  // predictor: at a single-sample click of height A they reach A·Σh² (h the
  // prediction-error filter), where the errors themselves reach only A, so
  // a spike in loud music, near the size of the music's own errors, still
  // stands out.
  std::vector<float> forward_, backward_, matched_, scratch_;
  float threshold_ = 0;
  float matchedThreshold_ = 0;
  double matchedScale_ = 0;
  double hopScale_ = 0;
  // Whether a hop is being searched: its forward errors are then kept
  // current after every repair.
  bool searching_ = false;
  bool modelValid_ = false;
  // The models the hops before this one ended with, for their echoes;
  // each interpolator keeps its factor while the echoes go back and forth.
  struct EarlierModel {
    std::int64_t hopStart = -1;
    float coeffs[wide::kOrder] = {};
    double scale = 0;
    bool valid = false;
    ar::GapInterpolator interpolator;
  };
  std::array<EarlierModel, wide::kEchoLag> earlier_;
  std::size_t nextEarlier_ = 0;
  // The stretch the hop's model was fitted on, and its energy; whether the
  // model was fitted again without a click that dominated it.
  std::int64_t modelStart_ = 0;
  std::int64_t modelEnd_ = 0;
  double windowEnergy_ = 0;
  bool refitted_ = false;
  std::vector<float> modelScratch_;
  // The last gap scored, what its interpolation gained and the share of the
  // error energy that was.
  Gap scoredGap_{};
  double gain_ = 0;
  double explained_ = 0;
  std::int64_t mergeGap_ = 0;
  std::int64_t maxWidth_ = 0;
  std::int64_t maxClusterLength_ = 0;
  std::vector<float> levelErrors_;
  // The running energy of the errors over the period test's stretch.
  std::vector<double> repeatEnergy_;

  // Where the next hop's scan resumes, and the regions not yet forgotten.
  std::int64_t scanFrom_ = 0;
  std::vector<Gap> occupied_;
  // The candidates of this hop to judge again once its other clicks are
  // repaired, and those of the hop before (from hop carriedFrom_) to judge
  // again after this one's.
  std::vector<Gap> deferred_;
  std::vector<Gap> carried_;
  std::int64_t carriedFrom_ = 0;

  ar::ModelFitter fitter_;
  ar::ModelFitter gapFitter_;
  // The interpolator of the detection model.
  ar::GapInterpolator interpolator_;
  // The repair's own, for the models fitted around each gap: the detection
  // model's factor is kept for the next candidate.
  ar::GapInterpolator gapInterpolator_;
  // The extents the searches of one candidate have scored, and what their
  // interpolations gain.
  struct Scored {
    Gap gap;
    double gain = 0;
  };
  std::vector<Scored> scored_;
  std::vector<float> gapCoeffs_;
  std::vector<double> values_;
  // The gap's samples as they were before a repair.
  std::vector<double> present_;
  // The pulse of the scratch being tested, from its onset's end, and the
  // prediction errors past the interpolation's reach.
  std::vector<float> pulse_;
  // The signal with the onset interpolated and its errors; the pulse alone
  // with its onset interpolated, and its errors.
  std::vector<float> fitSignal_, repairedErrors_;
  std::vector<float> pulseSignal_, pulseErrors_, sineErrors_;
  // The tail being taken off.
  std::vector<double> tail_;
};

}  // namespace vantelo
