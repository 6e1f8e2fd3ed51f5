#pragma once

#include <cfenv>

namespace vantelo {

// Runs a stretch of floating-point work in the default environment (round
// to nearest, no flush of denormals) and restores the caller's afterwards,
// so that the results never depend on what the host program set.
class DefaultFpEnvironment {
public:
  DefaultFpEnvironment() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~DefaultFpEnvironment() { std::fesetenv(&saved_); }
  DefaultFpEnvironment(const DefaultFpEnvironment&) = delete;
  DefaultFpEnvironment& operator=(const DefaultFpEnvironment&) = delete;

private:
  std::fenv_t saved_{};
};

}  // namespace vantelo
