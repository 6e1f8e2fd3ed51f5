#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/click.h"

namespace vantelo {

// Finds the first click among the stereo samples in slots [from, to) of x:
// the slot of the first k for which isClick(x, k, 2, t) holds, or to when
// there is none. Needs from ≥ 40 and x readable up to slot to + 1. Changes
// nothing: the caller repairs the click before scanning on from it.
// Runs the vector form of the test where the processor has one; every form
// makes exactly the decisions of isClick.
[[nodiscard]] std::ptrdiff_t findClick(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to,
                                       ClickThresholds t);

// The forms findClick chooses from, for tests and benchmarks that must run
// each of them.
enum class ScanKernel { Portable, Avx2, Avx512 };

// True when this processor can run the kernel.
[[nodiscard]] bool scanKernelAvailable(ScanKernel kernel);

// findClick through the given kernel, which must be available.
[[nodiscard]] std::ptrdiff_t findClickWith(ScanKernel kernel, const std::int16_t* x, std::ptrdiff_t from,
                                           std::ptrdiff_t to, ClickThresholds t);

}  // namespace vantelo
