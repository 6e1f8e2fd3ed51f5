#pragma once

#include "engine/wide_repair.h"

namespace vantelo {

// The tunable constants of the wide repair mode. Gains are measured in units
// of the local excitation power σ² of the channel's autoregressive model: a
// repair of w samples lowers the prediction-error energy around the gap by
// about σ²·χ²(w) where there is no click, so a gainPerSample well above 1
// and a generous baseGain keep the music itself from being taken for clicks.
struct WideSettings {
  // A sample is flagged when its forward or backward prediction error
  // exceeds flagMultiple times the robust scale of the hop's errors.
  float flagMultiple = 5.0f;
  // ... or where the matched errors (the least-squares height of a
  // single-sample click there) exceed this many times their own scale.
  float matchedMultiple = 4.5f;
  // A cluster taken for music whose matched errors peak above this many
  // times their robust scale in the hop is a single-sample click there, if
  // its repair changes it clearly (the test below).
  double matchedSingle = 6.0;
  // Flags closer than this belong to one candidate.
  int mergeGap = 8;
  // The widest region one candidate may become.
  int maxWidth = 320;
  // A repair of w samples must lower the error energy by more than
  // σ²·(baseGain + gainPerSample·w) ...
  double baseGain = 24.0;
  double gainPerSample = 8.0;
  // ... explain at least this share of that energy: a click leaves errors of
  // the music's own size behind, a burst of music that the model fails to
  // predict leaves large errors around it ...
  double minExplained = 0.5;
  // ... and change the gap by clearly more than the interpolation's own
  // expected error: a small click in a passage the model predicts poorly is
  // better left than replaced by a guess. (The repair keeps what the model
  // leaves loose, so a small click that passes costs little where the
  // guess is poor.)
  double minChangeOverError = 2.0;
  // The same test, more lenient, at a place the other channel repaired.
  double crossBaseGain = 12.0;
  double crossGainPerSample = 2.0;
  // σ near a candidate is the larger of what the median and (times this)
  // the upper decile of the errors beside it imply: music whose errors come
  // in bursts must not pass for clicks.
  double levelDecileWeight = 1.5;
  // The price per sample when a click's extent is chosen again once it has
  // passed the test.
  double extentPerSample = 4.0;
  // A scratch's tail is taken off when the decaying pulse lowers the error
  // energy beyond the onset's repair by more than σ²·tailGain (one
  // amplitude, a length and a time constant chosen from a few); in the
  // other channel by more than σ²·crossTailGain.
  double tailGain = 16.0;
  double crossTailGain = 16.0;
  // A ringing tail (a decaying oscillation at a resonance measured after
  // the onset) has more to fit, so it must lower the energy by more than
  // σ²·ringGain.
  double ringGain = 32.0;
  // A scratch whose start the click test takes for music, fitted whole as a
  // pulse that rises, then decays, must lower the energy by more than
  // σ²·pulseGain: it is looked for where no click is. (It must also tower
  // over the music before it, which keeps music from passing for one: the
  // same bar serves every sensitivity; at 96, low left loud pops whole.)
  double pulseGain = 48.0;
  // The interpolation's model order: the detection order plus this much per
  // sample of the gap, at most wide::kMaxOrder.
  int orderPerSample = 3;
};

}  // namespace vantelo
