#include "engine/wide_settings.h"

namespace vantelo {

// Tuned on the quality benchmark's tune excerpts (bench/quality), clicks and
// crackle profiles; the held-out excerpts were not used to choose them.
const WideSettings& wideSettingsFor(Sensitivity sensitivity) {
  // Low takes only what is plainly a click; high also the faint ones, at the
  // price of now and then a sharp note. High's steeper price per sample
  // (above mid's for stretches over four frames) keeps its lower base from
  // taking the bursts of loud, dense music: on the tune set it raised the
  // whole-file result on both profiles and left two fewer crackle files
  // below their damaged input.
  static constexpr WideSettings kLow{.flagMultiple = 6.0f,
                                    .matchedMultiple = 8.0f,
                                    .matchedSingle = 12.0,
                                    .baseGain = 40.0,
                                    .gainPerSample = 10.0,
                                    .minChangeOverError = 3.0,
                                    .crossBaseGain = 20.0,
                                    .crossGainPerSample = 3.0,
                                    .extentPerSample = 8.0,
                                    .tailGain = 32.0,
                                    .crossTailGain = 24.0,
                                    .ringGain = 64.0};
  static constexpr WideSettings kMid{};
  static constexpr WideSettings kHigh{.flagMultiple = 4.0f,
                                     .matchedMultiple = 4.0f,
                                     .matchedSingle = 5.0,
                                     .baseGain = 16.0,
                                     .gainPerSample = 11.0,
                                     .minChangeOverError = 3.0,
                                     .crossBaseGain = 8.0,
                                     .crossGainPerSample = 1.6,
                                     .extentPerSample = 3.0,
                                     .tailGain = 12.0,
                                     .crossTailGain = 8.0,
                                     .ringGain = 24.0};
  switch (sensitivity) {
    case Sensitivity::Low:
      return kLow;
    case Sensitivity::High:
      return kHigh;
    case Sensitivity::Mid:
      break;
  }
  return kMid;
}

}  // namespace vantelo
