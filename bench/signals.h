#pragma once
// The contents the benchmarks scan, as 16-bit stereo frames at 44.1 kHz,
// each with a click every 1500–3000 frames (6000–30000 in size):
//   pink, white  moderate noise, about −20 dBFS;
//   loud         a full-scale tone near the Nyquist frequency with noise on
//                top, where most steps pass the base of the jump test;
//   music        a few voices of notes with harmonics, attack and decay,
//                panned, over light noise;
//   speech       syllables of voiced sound (a pulse train through formant
//                resonators) and hiss, in phrases with pauses between them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace vantelo::bench {

enum class Signal { Pink, White, Loud, Music, Speech };

inline constexpr std::array<Signal, 5> kSignals = {Signal::Pink, Signal::White, Signal::Loud, Signal::Music,
                                                   Signal::Speech};

[[nodiscard]] std::string_view signalName(Signal signal);
[[nodiscard]] std::optional<Signal> signalNamed(std::string_view name);

// Where the clicks go: one every gapMin to gapMax frames, of sizeMin to
// sizeMax, either sign, in either channel; a gapMin of 0 for none.
struct ClickPlan {
  int gapMin = 1500, gapMax = 3000;
  int sizeMin = 6000, sizeMax = 30000;
};
inline constexpr ClickPlan kNoClicks{0, 0, 0, 0};

// Makes one content frame after frame; the same seed gives the same frames.
class SignalMaker {
public:
  SignalMaker(Signal signal, std::uint64_t seed, ClickPlan clicks = {});
  // Writes the next frames (left, right, left, …) to stereo.
  void fill(std::int16_t* stereo, std::size_t frames);

private:
  struct Voice {
    std::vector<float> table;  // one period of the note's waveform
    double phase = 0.0, step = 0.0;
    double level = 0.0, decay = 1.0, left = 0.0, right = 0.0;
    std::int64_t attack = 0, age = 0, length = 0;
  };
  struct Resonator {
    double a1 = 0.0, a2 = 0.0, y1 = 0.0, y2 = 0.0;
    void tune(double frequency, double bandwidth);
    double run(double in);
  };

  double pinkOrWhite(int channel, double w);
  void startNote(Voice& voice);
  double musicFrame(double& right);
  void startSyllable();
  double speechSample();

  Signal signal_;
  std::mt19937_64 rng_;
  std::normal_distribution<double> gauss_{0.0, 1.0};
  std::uniform_int_distribution<int> clickGap_;
  std::uniform_int_distribution<int> clickSize_;
  int untilClick_ = 0;
  double pink_[2][3] = {};
  double phase_ = 0.0;
  std::array<Voice, 4> voices_;
  // Speech: the syllable under way, or the pause; its voice and formants.
  std::int64_t syllableLeft_ = 0, syllableLength_ = 0, hissLength_ = 0, phraseLeft_ = 0;
  bool pause_ = true;
  double pitch_ = 120.0, pitchDrift_ = 0.0, pulsePhase_ = 0.0, loudness_ = 0.0, hissPrev_ = 0.0;
  Resonator formants_[3];
};

}  // namespace vantelo::bench
