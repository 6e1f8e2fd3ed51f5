// The x86 forms of the scan: AVX2 and AVX-512, each compiled for its own
// instruction set and run only where the processor has it.
#include "engine/click_scan_kernels.h"

#ifdef VANTELO_X86_KERNELS
#include <immintrin.h>

#include <algorithm>

namespace vantelo::scan {
namespace {

// The vector forms stream through the samples a vector at a time and keep
// everything in registers. With S[m] = |x[m] − x[m−2]| (the step that ends
// at m), Q2, Q4, Q8 and Q16 are the maxima of that many consecutive
// same-channel steps ending at m, each built from the level below and its
// copy shifted back by whole stereo frames across the previous vector. The
// window of sample k is the 19 steps ending at k−2 … k−38, that is
// Q16[k−2] ∪ Q4[k−32]; its jump is S[k]. Every lane gets the exact window
// maximum, so the jump test is exact; the rare lanes that pass it take the
// spike test one by one. The stream starts 38 slots before from, so that
// every tested lane's window is built from real samples; levels of the
// lanes before that start from zero and only feed lanes that are not tested.
constexpr std::ptrdiff_t kWarmUp = kHistorySlots - 2;

// The AVX2 form, 16 samples a vector. Shifts across the previous vector
// take a lane permute and a byte align.
__attribute__((target("avx2,bmi2"))) inline __m256i absDiff2(__m256i a, __m256i b) {
  // |a − b| of two signed samples fits an unsigned 16-bit lane exactly.
  return _mm256_sub_epi16(_mm256_max_epi16(a, b), _mm256_min_epi16(a, b));
}

// The samples of (prev, cur) shifted back by N slots, 0 < N < 16, N even.
template <int N>
__attribute__((target("avx2,bmi2"))) inline __m256i shiftBack(__m256i cur, __m256i prev) {
  const __m256i mid = _mm256_permute2x128_si256(prev, cur, 0x21);
  if constexpr (N == 8) {
    return mid;
  } else {
    return _mm256_alignr_epi8(cur, mid, 16 - 2 * N);
  }
}

}  // namespace

template <Stage stage>
[[gnu::target("avx2,bmi2")]] std::ptrdiff_t findClickAvx2(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  constexpr std::ptrdiff_t kLanes = 16;
  const __m256i base = _mm256_set1_epi16(static_cast<short>(t.base));
  const __m256i zero = _mm256_setzero_si256();
  __m256i sPrev = zero, q2Prev = zero, q4Prev = zero, q4PrevPrev = zero, q8Prev = zero, q16Prev = zero;

  std::ptrdiff_t p = from - kWarmUp;
  // Whole vectors only; the last few samples, past the last whole vector,
  // are tested one by one.
  for (; p + kLanes <= to; p += kLanes) {
    const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + p));
    const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + p - 2));
    const __m256i s = absDiff2(cur, back);
    const __m256i q2 = _mm256_max_epu16(s, shiftBack<2>(s, sPrev));
    const __m256i q4 = _mm256_max_epu16(q2, shiftBack<4>(q2, q2Prev));
    const __m256i q8 = _mm256_max_epu16(q4, shiftBack<8>(q4, q4Prev));
    const __m256i q16 = _mm256_max_epu16(q8, q8Prev);
    const __m256i m = _mm256_max_epu16(shiftBack<2>(q16, q16Prev), q4PrevPrev);
    // T = base + 2·M, saturated: a saturated T is beyond any jump anyway.
    const __m256i threshold = _mm256_adds_epu16(_mm256_adds_epu16(m, m), base);
    const __m256i over = _mm256_subs_epu16(s, threshold);
    const auto bytes = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(over, zero)));
    const std::uint32_t passed = _pext_u32(bytes, 0x55555555u) & testedLanes(p, from, to, kLanes);
    if (const std::ptrdiff_t k = firstClickAmong<stage>(x, p, passed, t); k >= 0) return k;
    sPrev = s;
    q2Prev = q2;
    q4PrevPrev = q4Prev;
    q4Prev = q4;
    q8Prev = q8;
    q16Prev = q16;
  }
  return findClickPortable<stage>(x, std::max(p, from), to, t);
}

// The AVX-512 form, 32 samples a vector. Shifts across the previous vector
// are single valignd; masked loads keep the reads within [p, to).
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the undefined upper half inside its valignd intrinsic for an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <Stage stage>
[[gnu::target("avx512f,avx512bw")]] std::ptrdiff_t findClickAvx512(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  constexpr std::ptrdiff_t kLanes = 32;
  const __m512i base = _mm512_set1_epi16(static_cast<short>(t.base));
  __m512i sPrev = _mm512_setzero_si512();
  __m512i q2Prev = sPrev, q4Prev = sPrev, q8Prev = sPrev, q16Prev = sPrev;

  for (std::ptrdiff_t p = from - kWarmUp; p < to; p += kLanes) {
    // Lanes at or past to are neither read nor tested: every level looks back only.
    const __mmask32 inside = to - p >= kLanes ? ~__mmask32{0} : (__mmask32{1} << (to - p)) - 1;
    const __m512i cur = _mm512_maskz_loadu_epi16(inside, x + p);
    const __m512i back = _mm512_maskz_loadu_epi16(inside, x + p - 2);
    // |a − b| of two signed samples fits an unsigned 16-bit lane exactly.
    const __m512i s = _mm512_sub_epi16(_mm512_max_epi16(cur, back), _mm512_min_epi16(cur, back));
    const __m512i q2 = _mm512_max_epu16(s, _mm512_alignr_epi32(s, sPrev, 15));
    const __m512i q4 = _mm512_max_epu16(q2, _mm512_alignr_epi32(q2, q2Prev, 14));
    const __m512i q8 = _mm512_max_epu16(q4, _mm512_alignr_epi32(q4, q4Prev, 12));
    const __m512i q16 = _mm512_max_epu16(q8, _mm512_alignr_epi32(q8, q8Prev, 8));
    const __m512i m = _mm512_max_epu16(_mm512_alignr_epi32(q16, q16Prev, 15), q4Prev);
    // T = base + 2·M, saturated: a saturated T is beyond any jump anyway.
    const __m512i threshold = _mm512_adds_epu16(_mm512_adds_epu16(m, m), base);
    const __mmask32 passed = _mm512_mask_cmpgt_epu16_mask(testedLanes(p, from, to, kLanes), s, threshold);
    if (const std::ptrdiff_t k = firstClickAmong<stage>(x, p, passed, t); k >= 0) return k;
    sPrev = s;
    q2Prev = q2;
    q4Prev = q4;
    q8Prev = q8;
    q16Prev = q16;
  }
  return to;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template std::ptrdiff_t findClickAvx2<Stage::WholeTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                        ClickThresholds);
template std::ptrdiff_t findClickAvx2<Stage::JumpTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                       ClickThresholds);
template std::ptrdiff_t findClickAvx512<Stage::WholeTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                          ClickThresholds);
template std::ptrdiff_t findClickAvx512<Stage::JumpTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                         ClickThresholds);

bool cpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  return has;
}

bool cpuHasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

}  // namespace vantelo::scan

#endif
