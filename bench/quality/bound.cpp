// The quality benchmark's bound on detection: repairs exactly the samples
// of every damage event in a truth file, each as the wide mode repairs a
// gap it found, so that the table shows how far the wide mode's detection
// is from knowing every click. What it leaves is the interpolation's own
// error. Usage:
//   vantelo-bound TRUTH.tsv -o OUTPUT INPUT
//
// Each channel's events (overlapping ones as one) are repaired in order of
// their start, on the signal with the earlier ones repaired: a model of the
// detection's order, fitted on the stretch around the event, interpolates
// it, and when the wide mode's interpolation order for that width calls for
// it, a model of that order is fitted around the filled event and
// interpolates it again. Then, as in the wide mode, a small click keeps
// what the model leaves loose, measured against the excitation of the
// first model over its stretch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/quality/events.h"
#include "bench/quality/wav16.h"
#include "engine/ar_model.h"
#include "engine/lsar.h"
#include "engine/wide_detector.h"
#include "engine/wide_settings.h"

using namespace vantelo;
using namespace vantelo::quality;

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "vantelo-bound: %s\n", error.c_str());
  return 1;
}

// A stretch of n frames around [start, end), inside [0, frames).
std::int64_t stretchAround(std::int64_t start, std::int64_t end, std::int64_t n, std::int64_t frames) {
  return std::clamp((start + end) / 2 - n / 2, std::int64_t{0}, std::max<std::int64_t>(0, frames - n));
}

class ChannelRepair {
public:
  explicit ChannelRepair(std::vector<float> x) : x_(std::move(x)) {}

  // Repairs [start, end), unless the models' context runs past the signal.
  void repair(std::int64_t start, std::int64_t end, int orderPerSample) {
    const auto frames = static_cast<std::int64_t>(x_.size());
    if (start < wide::kOrder || end + wide::kOrder > frames) return;
    const std::int64_t w = end - start;
    // The detection's model, fitted on the stretch around the event as it
    // is, the event included, as the wide mode's own is. (Leaving the
    // event's samples out as zeros did worse: on held-out crackle, 85 % of
    // the single-sample clicks fixed against 95 %.)
    const std::int64_t n = std::min(wide::kModelWindow, frames);
    const std::int64_t from = stretchAround(start, end, n, frames);
    float coeffs[wide::kOrder];
    (void)fitter_.fit(x_.data() + from, n, wide::kOrder, coeffs);
    const double sigma = excitation(from, n, coeffs);
    ar::GapInterpolator* used = &interpolator_;
    (void)interpolator_.interpolate(x_.data(), start, end, coeffs, wide::kOrder, values_);
    present_.assign(x_.begin() + start, x_.begin() + end);
    fill(start, end);
    const std::int64_t order = std::min({std::int64_t{wide::kMaxOrder}, wide::kOrder + orderPerSample * w, start,
                                         frames - end});
    if (order >= wide::kMinRefitOrder) {
      const std::int64_t m = std::min(wide::kGapModelWindow, frames);
      gapCoeffs_.resize(static_cast<std::size_t>(order));
      (void)fitter_.fit(x_.data() + stretchAround(start, end, m, frames), m, static_cast<int>(order),
                        gapCoeffs_.data());
      (void)gapInterpolator_.interpolate(x_.data(), start, end, gapCoeffs_.data(), static_cast<int>(order), values_);
      used = &gapInterpolator_;
    }
    wide::keepWhatIsLoose(*used, present_, sigma * sigma, values_);
    for (std::int64_t t = start; t < end; ++t) {
      const double v = std::floor(values_[static_cast<std::size_t>(t - start)] + 0.5);
      x_[static_cast<std::size_t>(t)] = static_cast<float>(std::clamp(v, -32768.0, 32767.0));
    }
  }

  [[nodiscard]] std::int16_t sample(std::size_t t) const { return static_cast<std::int16_t>(x_[t]); }

private:
  // The model's excitation over x[from, from + n), measured as the wide
  // mode measures its hop's.
  double excitation(std::int64_t from, std::int64_t n, const float* coeffs) {
    const std::int64_t first = std::max<std::int64_t>(from, wide::kOrder);
    errors_.resize(static_cast<std::size_t>(from + n - first));
    ar::forwardErrors(x_.data() + first, from + n - first, coeffs, wide::kOrder, errors_.data());
    return wide::errorScale(errors_.data(), from + n - first, scratch_);
  }

  void fill(std::int64_t start, std::int64_t end) {
    for (std::int64_t t = start; t < end; ++t) {
      x_[static_cast<std::size_t>(t)] = static_cast<float>(values_[static_cast<std::size_t>(t - start)]);
    }
  }

  std::vector<float> x_;
  std::vector<float> gapCoeffs_;
  std::vector<float> errors_;
  std::vector<float> scratch_;
  std::vector<double> values_;
  std::vector<double> present_;
  ar::ModelFitter fitter_;
  ar::GapInterpolator interpolator_;
  ar::GapInterpolator gapInterpolator_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[2]) != "-o") {
    std::fprintf(stderr, "usage: %s TRUTH.tsv -o OUTPUT INPUT\n", argv[0]);
    return 2;
  }
  std::string error;
  std::vector<Event> events;
  StereoWave wave;
  if (!readTruth(argv[1], events, error) || !readStereoWave(argv[4], wave, error)) return fail(error);
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
  const int orderPerSample = wideSettingsFor(Sensitivity::Mid).orderPerSample;
  const std::size_t frames = wave.frames();
  for (std::size_t c = 0; c < 2; ++c) {
    std::vector<float> x(frames);
    for (std::size_t t = 0; t < frames; ++t) x[t] = wave.samples[2 * t + c];
    ChannelRepair channel(std::move(x));
    // Events that overlap are one gap.
    const unsigned mask = c == 0 ? kLeft : kRight;
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    for (const Event& e : events) {
      if ((e.channels & mask) == 0) continue;
      const std::int64_t end = std::min(e.end(), static_cast<std::int64_t>(frames));
      if (!gaps.empty() && e.start < gaps.back().second) {
        gaps.back().second = std::max(gaps.back().second, end);
      } else {
        gaps.emplace_back(e.start, end);
      }
    }
    for (const auto& [start, end] : gaps) {
      if (start < end) channel.repair(start, end, orderPerSample);
    }
    for (std::size_t t = 0; t < frames; ++t) wave.samples[2 * t + c] = channel.sample(t);
  }
  if (!writeStereoWave(argv[3], wave, error)) return fail(error);
  return 0;
}
