#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/click.h"

namespace vantelo {

// Finds the first click among the stereo samples in slots [from, to) of x:
// the slot of the first k for which isClick(x, k, 2, t) holds, or to when
// there is none. Needs from ≥ 40, x readable up to slot to + 1, and t.base
// within 0 … 65535 (every preset is). Changes nothing: the caller repairs
// the click before scanning on from it. Runs the fastest kernel this
// processor has, or the one forced by forceScanKernel; every kernel makes
// exactly the decisions of isClick. The vector kernels cost the same on any
// content (0.1–0.5 ns a sample on a recent x86 core); the portable one from
// about 1 to 9 ns, growing with the share of steps above the base.
[[nodiscard]] std::ptrdiff_t findClick(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to,
                                       ClickThresholds t);

// The forms findClick chooses from. Portable is the plain test with early
// ways out, whose cost grows with the content's loudness; Vector128 is the
// vector form for any processor with 128-bit vectors (SSE2, NEON).
enum class ScanKernel { Portable, Vector128, Avx2, Avx512 };

// Every kernel, the one findClick prefers first.
inline constexpr ScanKernel kScanKernels[] = {ScanKernel::Avx512, ScanKernel::Avx2, ScanKernel::Vector128,
                                              ScanKernel::Portable};

// The kernel's name as the user gives it: "avx512", "avx2", "vector128" or
// "portable"; and the kernel of such a name.
[[nodiscard]] std::string_view scanKernelName(ScanKernel kernel);
[[nodiscard]] std::optional<ScanKernel> scanKernelNamed(std::string_view name);

// True when this build and this processor can run the kernel.
[[nodiscard]] bool scanKernelAvailable(ScanKernel kernel);

// The first available kernel of kScanKernels: what findClick runs unless
// told otherwise.
[[nodiscard]] ScanKernel bestScanKernel();

// Makes findClick run the given kernel from now on, in every thread, for
// benchmarks and for comparing kernels; false, and nothing changed, when
// the kernel is not available. Set it before passes start.
[[nodiscard]] bool forceScanKernel(ScanKernel kernel);

// The kernel findClick runs now.
[[nodiscard]] ScanKernel activeScanKernel();

// findClick through the given kernel, which must be available.
[[nodiscard]] std::ptrdiff_t findClickWith(ScanKernel kernel, const std::int16_t* x, std::ptrdiff_t from,
                                           std::ptrdiff_t to, ClickThresholds t);

}  // namespace vantelo
