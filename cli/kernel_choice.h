#pragma once
// The scanning kernel the user forces through the environment, a
// benchmarking aid: VANTELO_KERNEL=avx512|avx2|vector128|portable.

#include <optional>
#include <string>

#include "engine/click_scan.h"

namespace vantelo::cli {

inline constexpr const char* kKernelVariable = "VANTELO_KERNEL";

struct KernelChoice {
  std::optional<ScanKernel> kernel;  // the kernel forced, none when the variable is unset or empty
  std::string error;                 // why the name was refused; empty when it was not
};

// Forces findClick onto the kernel named by value (the variable's value, or
// nullptr when it is unset). An unknown name, or one this processor cannot
// run, forces nothing and comes back with the message to show.
[[nodiscard]] KernelChoice applyKernelChoice(const char* value);

// applyKernelChoice with VANTELO_KERNEL from the environment.
[[nodiscard]] KernelChoice applyKernelChoiceFromEnvironment();

}  // namespace vantelo::cli
