#include "engine/click_scan.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTELO_HAVE_AVX2_KERNEL 1
#endif

namespace vantelo {
namespace {

// The portable form: the plain test, with two early ways out that decide
// nothing differently. Most samples fail the jump test at its base alone,
// and the window's maximum need only be followed until it alone rules the
// jump out.
std::ptrdiff_t findClickPortable(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  for (std::ptrdiff_t k = from; k < to; ++k) {
    const std::int32_t jump = std::abs(std::int32_t{x[k - 2]} - std::int32_t{x[k]});
    if (jump <= t.base) continue;
    // The jump must exceed base + 2·M: stop as soon as 2·M reaches jump − base.
    const std::int32_t room = jump - t.base;
    bool ruledOut = false;
    for (std::ptrdiff_t m = k - kHistorySlots; m < k - 2; m += 2) {
      if (2 * std::abs(std::int32_t{x[m]} - std::int32_t{x[m + 2]}) >= room) {
        ruledOut = true;
        break;
      }
    }
    if (!ruledOut && isClick(x, k, 2, t)) return k;
  }
  return to;
}

#ifdef VANTELO_HAVE_AVX2_KERNEL

// The vector forms. For a chunk of samples starting at slot k they build,
// over the same-channel steps A[i] = |x[b+i] − x[b+i+2]| (b = k − 40),
// running maxima of 2, 4 and 8 consecutive same-channel steps (P2, P4, P8).
// The 19 steps of the window of sample k + j are then A[j], A[j+2], …,
// A[j+36] = P8[j] ∪ P8[j+16] ∪ P4[j+30], and its jump is A[j+38]. Every lane
// gets the exact window maximum, so the jump test is exact; the rare lanes
// that pass it take the spike test one by one.
constexpr std::ptrdiff_t kChunk = 2048;

struct Avx2 {
  static constexpr std::ptrdiff_t kLanes = 16;
  using V = __m256i;
  __attribute__((target("avx2,bmi2"))) static V load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
  __attribute__((target("avx2,bmi2"))) static void store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
  // |a − b| of two signed samples fits an unsigned 16-bit lane exactly.
  __attribute__((target("avx2,bmi2"))) static V absDiff(V a, V b) {
    return _mm256_sub_epi16(_mm256_max_epi16(a, b), _mm256_min_epi16(a, b));
  }
  __attribute__((target("avx2,bmi2"))) static V maxU(V a, V b) { return _mm256_max_epu16(a, b); }
  __attribute__((target("avx2,bmi2"))) static V addsU(V a, V b) { return _mm256_adds_epu16(a, b); }
  __attribute__((target("avx2,bmi2"))) static V splat(std::int32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  // One bit per lane where a > b (unsigned).
  __attribute__((target("avx2,bmi2"))) static std::uint64_t greater(V a, V b) {
    const V over = _mm256_subs_epu16(a, b);
    const unsigned bytes = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(over, _mm256_setzero_si256())));
    return _pext_u32(bytes, 0x55555555u);
  }
};


#define KERNEL_NAME findClickAvx2
#define KERNEL_TARGET "avx2,bmi2"
#define KERNEL_SIMD Avx2
#include "engine/click_scan_kernel.inc"

// The AVX-512 form streams through the samples 32 at a time and keeps
// everything in registers. With S[m] = |x[m] − x[m−2]| (the step that ends
// at m), Q2, Q4, Q8 and Q16 are the maxima of that many consecutive
// same-channel steps ending at m, each built from the level below and its
// copy shifted back by whole 32-bit pairs (valignd over the previous
// vector). The window of sample k is the 19 steps ending at k−2 … k−38,
// that is Q16[k−2] ∪ Q4[k−32]; its jump is S[k]. The stream starts 38 slots
// before from, so that every tested lane's window is built from real
// samples; levels of the lanes before that start from zero and only feed
// lanes that are not tested.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the undefined upper half inside its valignd intrinsic for an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw")))
std::ptrdiff_t findClickAvx512(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  constexpr std::ptrdiff_t kLanes = 32;
  constexpr std::ptrdiff_t kWarmUp = kHistorySlots - 2;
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
    // The warm-up lanes before from build levels only.
    __mmask32 tested = inside;
    if (p < from) tested = from - p >= kLanes ? 0 : tested & ~((__mmask32{1} << (from - p)) - 1);
    for (std::uint32_t lanes = _mm512_mask_cmpgt_epu16_mask(tested, s, threshold); lanes != 0; lanes &= lanes - 1) {
      const std::ptrdiff_t k = p + __builtin_ctz(lanes);
      if (isClick(x, k, 2, t)) return k;
    }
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

bool cpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  return has;
}

bool cpuHasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

#endif

}  // namespace

bool scanKernelAvailable(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Portable:
      return true;
    case ScanKernel::Avx2:
#ifdef VANTELO_HAVE_AVX2_KERNEL
      return cpuHasAvx2();
#else
      return false;
#endif
    case ScanKernel::Avx512:
#ifdef VANTELO_HAVE_AVX2_KERNEL
      return cpuHasAvx512();
#else
      return false;
#endif
  }
  return false;
}

std::ptrdiff_t findClickWith(ScanKernel kernel, const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to,
                             ClickThresholds t) {
#ifdef VANTELO_HAVE_AVX2_KERNEL
  if (kernel == ScanKernel::Avx2) return findClickAvx2(x, from, to, t);
  if (kernel == ScanKernel::Avx512) return findClickAvx512(x, from, to, t);
#endif
  return findClickPortable(x, from, to, t);
}

std::ptrdiff_t findClick(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
#ifdef VANTELO_HAVE_AVX2_KERNEL
  if (cpuHasAvx512()) return findClickAvx512(x, from, to, t);
  if (cpuHasAvx2()) return findClickAvx2(x, from, to, t);
#endif
  return findClickPortable(x, from, to, t);
}

}  // namespace vantelo
