/*
 * Synthesizes the benchmark contents one stereo frame at a time. fill asks the chosen signal's
 * generator for a left and right value, clips them to 16 bits, and then may overwrite one of the
 * two with a click. Phases, filters, notes, syllables and the click countdown live in the object,
 * so splitting a run over several fill calls gives the same frames as one call. All randomness
 * comes from one generator, so adding, removing or reordering a draw changes everything that
 * follows it for a given seed.
 */
#include "bench/signals.h"

#include <algorithm>
#include <cmath>

namespace vantelo::bench {
namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kTableSize = 1024;

std::int16_t clip(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

double uniform(std::mt19937_64& rng, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(rng);
}

// Drops the fraction: 0.005 s is 220.5 frames and gives 220.
std::int64_t frames(double seconds) { return static_cast<std::int64_t>(seconds * kRate); }

}  // namespace

std::string_view signalName(Signal signal) {
  switch (signal) {
    case Signal::Pink: return "pink";
    case Signal::White: return "white";
    case Signal::Loud: return "loud";
    case Signal::Music: return "music";
    case Signal::Speech: return "speech";
  }
  return "";
}

std::optional<Signal> signalNamed(std::string_view name) {
  for (Signal signal : kSignals) {
    if (signalName(signal) == name) return signal;
  }
  return std::nullopt;
}

SignalMaker::SignalMaker(Signal signal, std::uint64_t seed, ClickPlan clicks)
    : signal_(signal), rng_(seed), clickGap_(clicks.gapMin, clicks.gapMax), clickSize_(clicks.sizeMin, clicks.sizeMax) {
  // The -1 fails the > 0 test in fill, so without a click plan the countdown never runs.
  untilClick_ = clicks.gapMin > 0 ? clickGap_(rng_) : -1;
}

void SignalMaker::fill(std::int16_t* stereo, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    double v[2] = {0.0, 0.0};
    switch (signal_) {
      case Signal::Pink:
      case Signal::White:
        for (int c = 0; c < 2; ++c) v[c] = pinkOrWhite(c, gauss_(rng_));
        break;
      case Signal::Loud:
        // The right channel runs one radian ahead of the left. A step of 2.9 radians a frame is
        // 2.9 / (2 * pi) * 44100, about 20354 Hz.
        for (int c = 0; c < 2; ++c) v[c] = 26000.0 * std::sin(phase_ + c) + gauss_(rng_) * 3000.0;
        phase_ += 2.9;
        break;
      case Signal::Music:
        v[0] = musicFrame(v[1]);
        v[0] += gauss_(rng_) * 20.0;
        v[1] += gauss_(rng_) * 20.0;
        break;
      case Signal::Speech: {
        const double s = speechSample();
        v[0] = s + gauss_(rng_) * 6.0;
        v[1] = 0.9 * s + gauss_(rng_) * 6.0;
        break;
      }
    }
    stereo[2 * i] = clip(v[0]);
    stereo[2 * i + 1] = clip(v[1]);
    // A gap of 1500 puts the click on the 1500th frame counted from the draw.
    if (untilClick_ > 0 && --untilClick_ == 0) {
      const int sign = (rng_() & 1) != 0 ? 1 : -1;
      const int size = clickSize_(rng_);
      // The click replaces the sample instead of being added to it, so its size does not depend on
      // the content below.
      stereo[2 * i + (rng_() & 1)] = clip(sign * size);
      untilClick_ = clickGap_(rng_);
    }
  }
}

double SignalMaker::pinkOrWhite(int channel, double w) {
  if (signal_ == Signal::White) return w * 2000.0;
  // Paul Kellet's economy pink filter.
  double* b = pink_[channel];
  // Three one-pole low-passes with different corners, summed with some of the input, approximate
  // the pink slope. Each channel keeps its own state, so the two stay independent.
  b[0] = 0.99765 * b[0] + w * 0.0990460;
  b[1] = 0.96300 * b[1] + w * 0.2965164;
  b[2] = 0.57000 * b[2] + w * 1.0526913;
  return (b[0] + b[1] + b[2] + w * 0.1848) * 1500.0;
}

void SignalMaker::startNote(Voice& voice) {
  // A pentatonic note from A2 to A5, or now and then a rest.
  constexpr int kDegrees[] = {0, 2, 4, 7, 9};
  // For example 45 + 12 + 7 = 64, five semitones below 69 (440 Hz), which is about 329.6 Hz.
  const int midi = 45 + 12 * static_cast<int>(rng_() % 3) + kDegrees[rng_() % 5];
  const double frequency = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  const double brightness = uniform(rng_, 0.4, 0.9);
  voice.table.assign(kTableSize, 0.0f);
  double amplitude = 1.0;
  // Harmonic h has the strength brightness^(h - 1) / h: at a brightness of 0.5 the third gets 0.25
  // / 3, about 0.083. The random offsets vary the waveform's shape from note to note.
  for (int h = 1; h <= 8 && h * frequency < 15000.0; ++h, amplitude *= brightness) {
    const double offset = uniform(rng_, 0.0, 2 * kPi);
    for (std::size_t i = 0; i < kTableSize; ++i) {
      voice.table[i] += static_cast<float>(amplitude / h * std::sin(2 * kPi * h * i / kTableSize + offset));
    }
  }
  // Scales the highest point to 1, so that level alone sets the loudness; a trough may go below
  // -1.
  const float peak = *std::max_element(voice.table.begin(), voice.table.end());
  for (float& s : voice.table) s /= peak;
  // Table entries per frame: 110 Hz gives 110 * 1024 / 44100, about 2.55.
  voice.step = frequency * kTableSize / kRate;
  voice.phase = 0.0;
  // One note in five is a rest: it runs its full length at level 0.
  voice.level = (rng_() % 5 == 0) ? 0.0 : uniform(rng_, 1500.0, 5000.0);
  // A factor per frame that brings the note down to 1/e after the drawn time of 0.15 to 1.2 s.
  voice.decay = std::exp(-1.0 / (uniform(rng_, 0.15, 1.2) * kRate));
  voice.attack = frames(uniform(rng_, 0.005, 0.02));
  voice.length = frames(uniform(rng_, 0.12, 0.9));
  voice.age = 0;
  // The squares of cosine and sine add up to 1, so panning keeps the power constant, and the range
  // keeps every voice audible on both sides.
  const double pan = uniform(rng_, 0.2, 1.37);
  voice.left = std::cos(pan);
  voice.right = std::sin(pan);
}

double SignalMaker::musicFrame(double& right) {
  constexpr std::int64_t kRelease = 441;  // 10 ms to silence at the end of a note
  double left = 0.0;
  right = 0.0;
  for (Voice& voice : voices_) {
    // A fresh voice has age and length 0, so it gets its note here before its empty table is read.
    if (voice.age >= voice.length) startNote(voice);
    double envelope = voice.age < voice.attack ? static_cast<double>(voice.age) / static_cast<double>(voice.attack)
                                               : std::pow(voice.decay, static_cast<double>(voice.age - voice.attack));
    // At least 1 here, so the release fades from 440/441 to 1/441 and the next note starts without
    // a jump.
    const std::int64_t remaining = voice.length - voice.age;
    if (remaining < kRelease) envelope *= static_cast<double>(remaining) / kRelease;
    const auto at = static_cast<std::size_t>(voice.phase);
    const double frac = voice.phase - static_cast<double>(at);
    // Interpolates between neighbouring entries; the modulo joins the last entry to the first, as
    // the table holds one period.
    const double s = voice.table[at] + frac * (voice.table[(at + 1) % kTableSize] - voice.table[at]);
    const double v = voice.level * envelope * s;
    left += voice.left * v;
    right += voice.right * v;
    voice.phase += voice.step;
    if (voice.phase >= kTableSize) voice.phase -= kTableSize;
    ++voice.age;
  }
  return left;
}

void SignalMaker::Resonator::tune(double frequency, double bandwidth) {
  // The pole radius: a bandwidth of 80 Hz gives about 0.9943. Being below 1, it makes the ringing
  // die away, faster for a wider band. y1 and y2 are left alone, so the sound rings on across a
  // retuning.
  const double r = std::exp(-kPi * bandwidth / kRate);
  a1 = 2 * r * std::cos(2 * kPi * frequency / kRate);
  a2 = -r * r;
}

double SignalMaker::Resonator::run(double in) {
  const double y = a1 * y1 + a2 * y2 + in;
  y2 = y1;
  y1 = y;
  return y;
}

void SignalMaker::startSyllable() {
  // Tested only between syllables, so a phrase ends with a whole one: 50000 frames filled with
  // syllables of 12000 last for five, and phraseLeft_ ends at -10000. As pause_ starts out true,
  // the first call begins a phrase, not a pause.
  if (phraseLeft_ <= 0) {
    // A pause, then a new phrase in a new voice.
    pause_ = !pause_;
    if (pause_) {
      phraseLeft_ = frames(uniform(rng_, 0.2, 1.0));
      // A pause is a single long syllable, so both counters run out together and the next call
      // starts a phrase.
      syllableLength_ = syllableLeft_ = phraseLeft_;
      return;
    }
    phraseLeft_ = frames(uniform(rng_, 1.0, 3.5));
    pitch_ = uniform(rng_, 100.0, 200.0);
  }
  syllableLength_ = syllableLeft_ = frames(uniform(rng_, 0.12, 0.32));
  // Two syllables in five open with hiss. Its 0.09 s limit lies below the shortest syllable, 0.12
  // s, so a voiced part remains to divide by.
  hissLength_ = rng_() % 5 < 2 ? frames(uniform(rng_, 0.03, 0.09)) : 0;
  loudness_ = uniform(rng_, 0.5, 1.0);
  // Spread over the syllable, the drift adds up to at most 30 percent: with a total of 0.2, a
  // pitch of 150 Hz ends near 180.
  pitchDrift_ = uniform(rng_, -0.3, 0.3) / static_cast<double>(syllableLength_);
  formants_[0].tune(uniform(rng_, 300.0, 800.0), 80.0);
  formants_[1].tune(uniform(rng_, 900.0, 2400.0), 100.0);
  formants_[2].tune(uniform(rng_, 2400.0, 3000.0), 140.0);
}

double SignalMaker::speechSample() {
  if (syllableLeft_ <= 0) startSyllable();
  const std::int64_t age = syllableLength_ - syllableLeft_;
  --syllableLeft_;
  --phraseLeft_;
  double source = 0.0;
  if (!pause_) {
    if (age < hissLength_) {
      // Hiss: differenced noise under a half sine.
      const double w = gauss_(rng_);
      const double shape = std::sin(kPi * static_cast<double>(age) / static_cast<double>(hissLength_));
      const double hiss = (w - hissPrev_) * 900.0 * loudness_ * shape;
      hissPrev_ = w;
      // Hiss bypasses the formants, whose state stands still until the voiced part.
      return hiss;
    }
    // Voiced: a pulse at every period of the (gliding) pitch, shaped by a
    // half sine over the voiced part of the syllable.
    const double voiced = static_cast<double>(syllableLength_ - hissLength_);
    const double shape = std::sin(kPi * static_cast<double>(age - hissLength_) / voiced);
    // Counts in periods, so each crossing of 1 is a pulse: a steady 147 Hz gives one every 300
    // frames. Subtracting 1 instead of resetting keeps the fraction, and so the average pitch.
    pulsePhase_ += pitch_ * (1.0 + pitchDrift_ * static_cast<double>(age)) / kRate;
    if (pulsePhase_ >= 1.0) {
      pulsePhase_ -= 1.0;
      source = 110.0 * loudness_ * shape;
    }
  }
  double s = source;
  // The formants run in series, each fed by the one before and scaled by 0.25. They run in pauses
  // too, with a source of 0, so the last syllable rings out instead of being cut off.
  for (Resonator& f : formants_) s = f.run(s) * 0.25;
  return s;
}

}  // namespace vantelo::bench
