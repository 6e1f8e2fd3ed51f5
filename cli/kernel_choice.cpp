/*
 * Turns the variable's text into a forced scanning kernel, or into an error that lists kernel
 * names. The name is looked up first and then handed to forceScanKernel, and the choice carries a
 * kernel only when both steps succeed.
 */
#include "cli/kernel_choice.h"

#include <cstdlib>

namespace vantelo::cli {
namespace {

// "a, b and c" of the kernels that pass the filter, in findClick's order.
template <typename Filter>
std::string kernelList(Filter keep) {
  // The names are gathered before they are joined because the last separator depends on how many
  // the filter kept. One slot per kernel is enough for any filter.
  std::string names[std::size(kScanKernels)];
  std::size_t n = 0;
  for (ScanKernel kernel : kScanKernels) {
    if (keep(kernel)) names[n++] = std::string(scanKernelName(kernel));
  }
  std::string list;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) list += i + 1 == n ? " and " : ", ";
    list += names[i];
  }
  return list;
}

}  // namespace

KernelChoice applyKernelChoice(const char* value) {
  KernelChoice choice;
  if (value == nullptr || *value == '\0') return choice;
  const std::string prefix = std::string(kKernelVariable) + "=" + value + ": ";
  const std::optional<ScanKernel> kernel = scanKernelNamed(value);
  if (!kernel) {
    choice.error = prefix + "no such kernel; the kernels are " + kernelList([](ScanKernel) { return true; });
  } else if (!forceScanKernel(*kernel)) {
    choice.error = prefix + "this processor cannot run it; it can run " + kernelList(scanKernelAvailable);
  } else {
    choice.kernel = kernel;
  }
  return choice;
}

KernelChoice applyKernelChoiceFromEnvironment() { return applyKernelChoice(std::getenv(kKernelVariable)); }

}  // namespace vantelo::cli
