// The 128-bit form of the scan, for processors without AVX2. Written once
// with the compiler's generic vectors, it becomes SSE2 on x86-64 and NEON on
// ARM. Its cost does not depend on the content: every lane gets its exact
// window maximum, and only the rare lanes that pass the jump test take the
// whole test.
#include "engine/click_scan_kernels.h"

#ifdef VANTELO_VECTOR128_KERNEL
#include <algorithm>
#include <cstring>

namespace vantelo::scan {
namespace {

typedef std::int16_t Lanes __attribute__((vector_size(16)));
typedef std::uint16_t UnsignedLanes __attribute__((vector_size(16)));
typedef std::uint64_t Halves __attribute__((vector_size(16)));

constexpr std::ptrdiff_t kLanes = 8;

// Steps are unsigned (up to 65535), but SSE2 compares and takes maxima of
// signed lanes only. Stored biased by −32768 they keep their order as
// signed lanes, and a step of 0 is −32768.
constexpr std::int16_t kBias = -32768;

inline Lanes load(const std::int16_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline Lanes splat(std::int16_t v) { return Lanes{} + v; }

inline Lanes maxOf(Lanes a, Lanes b) { return a > b ? a : b; }

// |a − b| of two signed samples fits an unsigned 16-bit lane exactly.
inline UnsignedLanes absDiff(Lanes a, Lanes b) {
  return reinterpret_cast<UnsignedLanes>(a > b ? a : b) - reinterpret_cast<UnsignedLanes>(a < b ? a : b);
}

inline Lanes biased(UnsignedLanes v) { return reinterpret_cast<Lanes>(v) ^ kBias; }

// The lanes of (prev, cur) four slots back: the upper half of prev, then
// the lower half of cur. One shufpd on SSE2, one ext on NEON.
inline Lanes fourBack(Lanes cur, Lanes prev) {
  return reinterpret_cast<Lanes>(
      __builtin_shufflevector(reinterpret_cast<Halves>(prev), reinterpret_cast<Halves>(cur), 1, 2));
}

// True when every bit of v is set.
inline bool allLanes(Lanes v) {
  const Halves h = reinterpret_cast<Halves>(v);
  return (h[0] & h[1]) == ~std::uint64_t{0};
}

inline std::uint32_t laneBits(Lanes v) {
  std::uint32_t bits = 0;
  for (int i = 0; i < kLanes; ++i) bits |= v[i] != 0 ? 1u << i : 0u;
  return bits;
}

// The stream starts this many slots before from: the oldest step a tested
// lane's window holds, S[from−38], is the back step of slot from−36.
constexpr std::ptrdiff_t kWarmUp = kHistorySlots - 4;

// With S[m] = |x[m] − x[m−2]| and R[m] = S[m−2], both loaded straight from
// the samples, the levels Q2 = max(S, R), Q4, Q8 and Q16 are the maxima of
// that many consecutive same-channel steps ending at m; each builds on the
// level below shifted back by four slots or whole vectors, the two shifts
// that SSE2 and NEON make in one instruction. The window of sample k, the
// 19 steps ending at k−2 … k−38, is R[k] ∪ Q16[k−4] ∪ Q2[k−36]; its jump is
// S[k]. Levels of the slots before the stream's start are 0 and feed only
// lanes that are not tested.
class JumpTest {
public:
  // jump > base + 2·M exactly when jump ≥ base + 1 and ⌊(jump − base − 1) / 2⌋ ≥ M,
  // a form that cannot overflow a 16-bit lane. Needs base < 65535.
  explicit JumpTest(ClickThresholds t)
      : basePlusOneBiased_(splat(static_cast<std::int16_t>(t.base + 1 + kBias))),
        basePlusOne_(reinterpret_cast<UnsignedLanes>(splat(static_cast<std::int16_t>(t.base + 1)))) {}

  // The lanes of the vector at x (the one after the last one given) whose
  // jump fails: all bits set in such a lane.
  Lanes next(const std::int16_t* x) {
    const Lanes cur = load(x);
    const Lanes back = load(x - 2);
    const UnsignedLanes jump = absDiff(cur, back);
    const Lanes s = biased(jump);
    const Lanes r = biased(absDiff(back, load(x - 4)));
    const Lanes q2 = maxOf(s, r);
    const Lanes q2Back = fourBack(q2, q2Prev_);
    const Lanes q4 = maxOf(q2, q2Back);
    const Lanes q8 = maxOf(q4, q4Prev_);
    const Lanes q16 = maxOf(q8, q8PrevPrev_);
    const Lanes m = maxOf(maxOf(r, fourBack(q16, q16Prev_)), q2Back4_);
    const Lanes half = biased((jump - basePlusOne_) >> 1);
    q2Prev_ = q2;
    q4Prev_ = q4;
    q8PrevPrev_ = q8Prev_;
    q8Prev_ = q8;
    q16Prev_ = q16;
    q2Back4_ = q2Back3_;
    q2Back3_ = q2Back2_;
    q2Back2_ = q2Back1_;
    q2Back1_ = q2Back;
    return (basePlusOneBiased_ > s) | (m > half);
  }

private:
  Lanes basePlusOneBiased_;
  UnsignedLanes basePlusOne_;
  Lanes q2Prev_ = splat(kBias), q4Prev_ = splat(kBias), q8Prev_ = splat(kBias), q8PrevPrev_ = splat(kBias),
        q16Prev_ = splat(kBias);
  // Q2 four slots back, of the last four vectors.
  Lanes q2Back1_ = splat(kBias), q2Back2_ = splat(kBias), q2Back3_ = splat(kBias), q2Back4_ = splat(kBias);
};

}  // namespace

template <Stage stage>
std::ptrdiff_t findClickVector128(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  // No jump exceeds 65535.
  if (t.base >= 65535) return to;
  JumpTest jumps(t);
  std::ptrdiff_t p = from - kWarmUp;
  // Two vectors a round, with one look at whether any lane passed; whole
  // vectors only: the last few samples are tested one by one.
  for (; p + 2 * kLanes <= to; p += 2 * kLanes) {
    const Lanes first = jumps.next(x + p);
    const Lanes second = jumps.next(x + p + kLanes);
    if (!allLanes(first & second)) [[unlikely]] {
      const std::uint32_t passed = ~(laneBits(first) | laneBits(second) << kLanes);
      if (const std::ptrdiff_t k = firstClickAmong<stage>(x, p, passed & testedLanes(p, from, to, 2 * kLanes), t);
          k >= 0) {
        return k;
      }
    }
  }
  return findClickPortable<stage>(x, std::max(p, from), to, t);
}

template std::ptrdiff_t findClickVector128<Stage::WholeTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                             ClickThresholds);
template std::ptrdiff_t findClickVector128<Stage::JumpTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                            ClickThresholds);

}  // namespace vantelo::scan

#endif
