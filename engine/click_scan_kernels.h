#pragma once
// The scanning kernels behind findClick and what they share; inside the
// engine only. Each kernel has findClick's contract.

#include <cstddef>
#include <cstdint>

#include "engine/click.h"
#include "engine/click_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#define VANTELO_X86_KERNELS 1
#endif
// The 128-bit form only where the processor has 128-bit vectors to run it
// on; elsewhere the compiler would spell it out lane by lane.
#if defined(__SSE2__) || defined(__ARM_NEON)
#define VANTELO_VECTOR128_KERNEL 1
#endif

namespace vantelo::scan {

using KernelFunction = std::ptrdiff_t (*)(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to,
                                          ClickThresholds t);

// How far a kernel takes a sample: through the whole test, as findClick
// does, or through the jump test alone, so that a test can hold each
// kernel's jump test against the plain one. A jump test that let too many
// samples through would still decide right, only slower.
enum class Stage { WholeTest, JumpTest };

// The plain test with early ways out; also the tail of the vector forms.
template <Stage stage>
std::ptrdiff_t findClickPortable(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t);

#ifdef VANTELO_VECTOR128_KERNEL
template <Stage stage>
std::ptrdiff_t findClickVector128(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t);
#endif

#ifdef VANTELO_X86_KERNELS
// Compiled for their instruction sets; GCC takes a template's target from
// its first declaration.
template <Stage stage>
[[gnu::target("avx2,bmi2")]] std::ptrdiff_t findClickAvx2(const std::int16_t* x, std::ptrdiff_t from,
                                                         std::ptrdiff_t to, ClickThresholds t);
template <Stage stage>
[[gnu::target("avx512f,avx512bw")]] std::ptrdiff_t findClickAvx512(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t);
[[nodiscard]] bool cpuHasAvx2();
[[nodiscard]] bool cpuHasAvx512();
#endif

// The first slot in [from, to) whose jump passes the given kernel's jump
// test (|x[k−2] − x[k]| > base + 2·M), or to; for tests. The kernel must be
// available.
[[nodiscard]] std::ptrdiff_t findJumpWith(ScanKernel kernel, const std::int16_t* x, std::ptrdiff_t from,
                                          std::ptrdiff_t to, ClickThresholds t);

// The lanes of a vector at p that are tested: those in [from, to), as bits
// lowest first. The vector forms start their stream before from to build
// the windows; the lanes there are never tested.
[[nodiscard]] inline std::uint32_t testedLanes(std::ptrdiff_t p, std::ptrdiff_t from, std::ptrdiff_t to,
                                               std::ptrdiff_t lanes) {
  const std::uint32_t all = lanes == 32 ? ~0u : (1u << lanes) - 1;
  const std::uint32_t inside = to - p >= lanes ? all : (1u << (to - p)) - 1;
  if (p >= from) return inside;
  return from - p >= lanes ? 0u : inside & ~((1u << (from - p)) - 1);
}

// The first of the lanes (bits, lowest first) of the vector at p that holds
// a click, or -1: the lanes that passed the jump test take the whole test.
template <Stage stage>
[[nodiscard]] std::ptrdiff_t firstClickAmong(const std::int16_t* x, std::ptrdiff_t p, std::uint32_t lanes,
                                             ClickThresholds t) {
  if constexpr (stage == Stage::JumpTest) {
    return lanes != 0 ? p + __builtin_ctz(lanes) : -1;
  }
  for (; lanes != 0; lanes &= lanes - 1) {
    const std::ptrdiff_t k = p + __builtin_ctz(lanes);
    if (isClick(x, k, 2, t)) return k;
  }
  return -1;
}

}  // namespace vantelo::scan
