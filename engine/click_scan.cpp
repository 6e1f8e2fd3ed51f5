#include "engine/click_scan.h"

#include <atomic>
#include <cstdlib>

#include "engine/click_scan_kernels.h"

namespace vantelo {
namespace scan {

// The portable form: the plain test, with two early ways out that decide
// nothing differently. Most samples fail the jump test at its base alone,
// and the window's maximum need only be followed until it alone rules the
// jump out. Its cost grows with the share of samples whose jump passes the
// base.
template <Stage stage>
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
    if (ruledOut) continue;
    if (stage == Stage::JumpTest || isClick(x, k, 2, t)) return k;
  }
  return to;
}

template std::ptrdiff_t findClickPortable<Stage::WholeTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                            ClickThresholds);
template std::ptrdiff_t findClickPortable<Stage::JumpTest>(const std::int16_t*, std::ptrdiff_t, std::ptrdiff_t,
                                                           ClickThresholds);

}  // namespace scan

namespace {

using scan::Stage;

// The kernel's code, or nullptr where this build has none.
template <Stage stage = Stage::WholeTest>
scan::KernelFunction kernelFunction(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Portable:
      return &scan::findClickPortable<stage>;
    case ScanKernel::Vector128:
#ifdef VANTELO_VECTOR128_KERNEL
      return &scan::findClickVector128<stage>;
#else
      return nullptr;
#endif
    case ScanKernel::Avx2:
#ifdef VANTELO_X86_KERNELS
      return &scan::findClickAvx2<stage>;
#else
      return nullptr;
#endif
    case ScanKernel::Avx512:
#ifdef VANTELO_X86_KERNELS
      return &scan::findClickAvx512<stage>;
#else
      return nullptr;
#endif
  }
  return nullptr;
}

std::ptrdiff_t chooseAndFind(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t);

// The kernel findClick runs. It starts as a stub that puts the best kernel
// in its place at the first call, unless one has been forced before; after
// that a call costs one load and an indirect call.
constinit std::atomic<scan::KernelFunction> active{&chooseAndFind};

std::ptrdiff_t chooseAndFind(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  scan::KernelFunction expected = &chooseAndFind;
  active.compare_exchange_strong(expected, kernelFunction(bestScanKernel()), std::memory_order_relaxed);
  return active.load(std::memory_order_relaxed)(x, from, to, t);
}

}  // namespace

std::string_view scanKernelName(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Portable:
      return "portable";
    case ScanKernel::Vector128:
      return "vector128";
    case ScanKernel::Avx2:
      return "avx2";
    case ScanKernel::Avx512:
      return "avx512";
  }
  return "";
}

std::optional<ScanKernel> scanKernelNamed(std::string_view name) {
  for (ScanKernel kernel : kScanKernels) {
    if (scanKernelName(kernel) == name) return kernel;
  }
  return std::nullopt;
}

bool scanKernelAvailable(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::Portable:
      return true;
    case ScanKernel::Vector128:
      return kernelFunction(kernel) != nullptr;
    case ScanKernel::Avx2:
#ifdef VANTELO_X86_KERNELS
      return scan::cpuHasAvx2();
#else
      return false;
#endif
    case ScanKernel::Avx512:
#ifdef VANTELO_X86_KERNELS
      return scan::cpuHasAvx512();
#else
      return false;
#endif
  }
  return false;
}

ScanKernel bestScanKernel() {
  for (ScanKernel kernel : kScanKernels) {
    if (scanKernelAvailable(kernel)) return kernel;
  }
  return ScanKernel::Portable;
}

bool forceScanKernel(ScanKernel kernel) {
  if (!scanKernelAvailable(kernel)) return false;
  active.store(kernelFunction(kernel), std::memory_order_relaxed);
  return true;
}

ScanKernel activeScanKernel() {
  const scan::KernelFunction f = active.load(std::memory_order_relaxed);
  for (ScanKernel kernel : kScanKernels) {
    if (kernelFunction(kernel) == f) return kernel;
  }
  return bestScanKernel();
}

std::ptrdiff_t findClickWith(ScanKernel kernel, const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to,
                             ClickThresholds t) {
  return kernelFunction(kernel)(x, from, to, t);
}

std::ptrdiff_t scan::findJumpWith(ScanKernel kernel, const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to,
                                  ClickThresholds t) {
  return kernelFunction<Stage::JumpTest>(kernel)(x, from, to, t);
}

std::ptrdiff_t findClick(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  return active.load(std::memory_order_relaxed)(x, from, to, t);
}

}  // namespace vantelo
