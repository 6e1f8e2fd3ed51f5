// The fast scanning forms against the plain per-sample test: over many
// random streams, every kernel must find the same clicks and, with the
// repairs made as the pass makes them, leave every sample the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/click_scan.h"
#include "support/reference_engine.h"

namespace vantelo {
namespace {

enum class Content { Quiet, Noise, Loud, Plateaus, FullScale, Bursts };

std::vector<std::int16_t> makeStream(Content content, std::size_t n, std::mt19937& rng) {
  std::vector<std::int16_t> x(n);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_int_distribution<int> any(-32768, 32767);
  auto clip = [](double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); };
  for (std::size_t i = 0; i < n; ++i) {
    switch (content) {
      case Content::Quiet: x[i] = clip(gauss(rng) * 30); break;
      case Content::Noise: x[i] = clip(gauss(rng) * 1500); break;
      case Content::Loud: x[i] = clip(26000 * std::sin(static_cast<double>(i) * 1.45) + gauss(rng) * 3000); break;
      case Content::Plateaus: x[i] = static_cast<std::int16_t>(((i / 37) % 3) * 4000 - 4000); break;
      case Content::FullScale: x[i] = (rng() & 1) != 0 ? std::int16_t{32767} : std::int16_t{-32768}; break;
      case Content::Bursts: x[i] = (i / 500) % 2 == 0 ? clip(gauss(rng) * 20) : static_cast<std::int16_t>(any(rng)); break;
    }
  }
  // Clicks of every size, pairs of them and full-scale spikes.
  std::uniform_int_distribution<std::size_t> where(0, n - 1);
  for (std::size_t c = 0; c < n / 200 + 2; ++c) {
    const std::size_t at = where(rng);
    x[at] = static_cast<std::int16_t>(any(rng));
    if ((rng() & 3) == 0 && at + 2 < n) x[at + 2] = x[at];
    if ((rng() & 7) == 0) x[at] = (rng() & 1) != 0 ? std::int16_t{32767} : std::int16_t{-32768};
  }
  return x;
}

// Runs a kernel over a whole stream the way the pass does: 40 slots of zero
// history in front, 2 slots of zero behind, scanning in segments of random
// length and repairing each click before scanning on.
test::ReferenceResult scanWith(ScanKernel kernel, const std::vector<std::int16_t>& samples, ClickThresholds t,
                               std::mt19937& rng) {
  std::vector<std::int16_t> x(40, 0);
  x.insert(x.end(), samples.begin(), samples.end());
  x.push_back(0);
  x.push_back(0);
  test::ReferenceResult r;
  const std::ptrdiff_t end = 40 + static_cast<std::ptrdiff_t>(samples.size());
  std::uniform_int_distribution<std::ptrdiff_t> segment(1, 3000);
  for (std::ptrdiff_t k = 40; k < end;) {
    const std::ptrdiff_t to = std::min(end, k + segment(rng));
    for (std::ptrdiff_t s = findClickWith(kernel, x.data(), k, to, t); s < to;
         s = findClickWith(kernel, x.data(), s + 1, to, t)) {
      ++r.count;
      r.clickIndexes.push_back(static_cast<std::size_t>(s - 40));
      repairClick(x.data(), s, 2);
    }
    k = to;
  }
  r.repaired.assign(x.begin() + 40, x.end() - 2);
  return r;
}

TEST(ScanProperty, EveryKernelMatchesThePlainTestOnRandomStreams) {
  std::mt19937 rng(20261215);
  int kernelsRun = 0;
  for (ScanKernel kernel : {ScanKernel::Portable, ScanKernel::Avx2, ScanKernel::Avx512}) {
    if (!scanKernelAvailable(kernel)) continue;
    ++kernelsRun;
    for (Content content : {Content::Quiet, Content::Noise, Content::Loud, Content::Plateaus, Content::FullScale,
                            Content::Bursts}) {
      for (Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
        for (int trial = 0; trial < 6; ++trial) {
          const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 20000)(rng);
          SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << " content "
                                            << static_cast<int>(content) << " sensitivity " << static_cast<int>(s)
                                            << " n " << n);
          const auto samples = makeStream(content, n, rng);
          const auto expected = test::referenceRemove(samples, thresholdsFor(s));
          const auto got = scanWith(kernel, samples, thresholdsFor(s), rng);
          ASSERT_EQ(got.clickIndexes, expected.clickIndexes);
          ASSERT_EQ(got.repaired, expected.repaired);
        }
      }
    }
  }
  EXPECT_GE(kernelsRun, 1);
}

TEST(ScanProperty, SegmentEdgesAndTheEndOfTheReadableBuffer) {
  // Clicks right at from, right before to, and a buffer that ends at to + 1.
  for (ScanKernel kernel : {ScanKernel::Portable, ScanKernel::Avx2, ScanKernel::Avx512}) {
    if (!scanKernelAvailable(kernel)) continue;
    for (std::ptrdiff_t to : {41, 57, 66, 100, 1100, 2107}) {
      for (std::ptrdiff_t at : {std::ptrdiff_t{40}, to - 2, to - 1}) {
        if (at < 40) continue;
        SCOPED_TRACE(::testing::Message() << "to " << to << " at " << at);
        std::vector<std::int16_t> x(static_cast<std::size_t>(to + 2), 0);
        x[static_cast<std::size_t>(at)] = 9000;
        const auto t = thresholdsFor(Sensitivity::Mid);
        EXPECT_EQ(findClickWith(kernel, x.data(), 40, to, t), at);
        EXPECT_EQ(findClickWith(kernel, x.data(), at + 1, to, t), to);
      }
    }
  }
}

TEST(ScanProperty, ClicksBeforeFromAreNeverReported) {
  // The vector forms start their stream before from to build the windows;
  // those lanes must never be tested, however far before from they lie.
  for (ScanKernel kernel : {ScanKernel::Portable, ScanKernel::Avx2, ScanKernel::Avx512}) {
    if (!scanKernelAvailable(kernel)) continue;
    std::vector<std::int16_t> x(400, 0);
    x[42] = 9000;
    const auto t = thresholdsFor(Sensitivity::Mid);
    ASSERT_EQ(findClickWith(kernel, x.data(), 40, 398, t), 42);
    for (std::ptrdiff_t from = 43; from < 120; ++from) {
      SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << " from " << from);
      EXPECT_EQ(findClickWith(kernel, x.data(), from, 398, t), 398);
    }
  }
}

}  // namespace
}  // namespace vantelo
