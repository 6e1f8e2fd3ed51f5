// The wide repair's right channel out of memory on the helper thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/wide_repair.h"
#include "failing_allocation.h"
#include "platform/task_thread.h"

namespace vantelo {
namespace {

std::vector<std::int16_t> tones(std::size_t frames) {
  std::vector<std::int16_t> x(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i);
    x[2 * i] = static_cast<std::int16_t>(std::lround(6000 * std::sin(0.031 * t) + 2000 * std::sin(0.17 * t)));
    x[2 * i + 1] = static_cast<std::int16_t>(std::lround(5000 * std::sin(0.023 * t) + 1500 * std::sin(0.29 * t)));
  }
  return x;
}

TEST(WideHelperOutOfMemory, TheErrorReachesTheCallerAndNothingWaitsForever) {
  // The left channel would wait for the right one's hop for ever if the
  // helper's failure were not told; the caller must get the error, and the
  // repairer end cleanly.
  const std::vector<std::int16_t> x = tones(20000);
  TaskThread helper;
  {
    WideRepairer repairer(Sensitivity::Mid, &helper);
    test::failNextAllocationOffThisThreadOfAtLeast(1);
    EXPECT_THROW(repairer.push(x), std::bad_alloc);
    EXPECT_FALSE(test::allocationFailureArmed());
  }
  // The helper still serves the next repair, which comes out whole.
  WideRepairer again(Sensitivity::Mid, &helper);
  again.push(x);
  again.finish();
  EXPECT_EQ(again.ready().size(), x.size());
}

}  // namespace
}  // namespace vantelo
