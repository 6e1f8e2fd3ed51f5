#pragma once

#include "engine/wide_repair.h"

namespace vantelo {

// The tunable constants of the wide repair mode. Gains are measured in units
// of the local excitation power σ² of the channel's autoregressive model: a
// repair of w samples is accepted when it lowers the prediction-error energy
// around the gap by more than σ²·(baseGain + gainPerSample·w). Under "signal
// alone" that reduction is about σ²·χ²(w), so gainPerSample above 1 and a
// generous baseGain keep the music itself from being taken for clicks.
struct WideSettings {
  // A sample is flagged when its forward or backward prediction error
  // exceeds flagMultiple times the robust scale of the errors.
  float flagMultiple = 5.0f;
  // Flags closer than this belong to one candidate.
  int mergeGap = 8;
  // The widest region one candidate may become.
  int maxWidth = 320;
  double baseGain = 24.0;
  double gainPerSample = 3.0;
  // The same test, more lenient, at a place the other channel repaired.
  double crossBaseGain = 12.0;
  double crossGainPerSample = 2.0;
  // The interpolation's model order: order + orderPerSample·width, at most
  // kWideMaxOrder.
  int orderPerSample = 3;
};

}  // namespace vantelo
