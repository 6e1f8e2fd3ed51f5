// The fast scanning forms against the plain per-sample test: over many
// random streams, every kernel this processor can run must find the same
// clicks and, with the repairs made as the pass makes them, leave every
// sample the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/click_scan.h"
#include "engine/click_scan_kernels.h"
#include "support/reference_engine.h"

namespace vantelo {
namespace {

std::vector<ScanKernel> availableKernels() {
  std::vector<ScanKernel> kernels;
  for (ScanKernel kernel : kScanKernels) {
    if (scanKernelAvailable(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

enum class Content { Quiet, Noise, Loud, Plateaus, FullScale, Bursts, Extremes, ClickTrains };

constexpr Content kContents[] = {Content::Quiet,     Content::Noise,  Content::Loud,     Content::Plateaus,
                                 Content::FullScale, Content::Bursts, Content::Extremes, Content::ClickTrains};

std::vector<std::int16_t> makeStream(Content content, std::size_t n, std::mt19937& rng) {
  std::vector<std::int16_t> x(n);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_int_distribution<int> any(-32768, 32767);
  // Values at and next to the ends of the sample range, and where a step
  // between them crosses half of it.
  constexpr std::int16_t kEdges[] = {-32768, -32767, -32766, -16385, -16384, -1, 0, 1, 16383, 16384, 32766, 32767};
  std::uniform_int_distribution<std::size_t> edge(0, std::size(kEdges) - 1);
  auto clip = [](double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); };
  for (std::size_t i = 0; i < n; ++i) {
    switch (content) {
      case Content::Quiet: x[i] = clip(gauss(rng) * 30); break;
      case Content::Noise: x[i] = clip(gauss(rng) * 1500); break;
      case Content::Loud: x[i] = clip(26000 * std::sin(static_cast<double>(i) * 1.45) + gauss(rng) * 3000); break;
      case Content::Plateaus: x[i] = static_cast<std::int16_t>(((i / 37) % 3) * 4000 - 4000); break;
      case Content::FullScale: x[i] = (rng() & 1) != 0 ? std::int16_t{32767} : std::int16_t{-32768}; break;
      case Content::Bursts: x[i] = (i / 500) % 2 == 0 ? clip(gauss(rng) * 20) : static_cast<std::int16_t>(any(rng)); break;
      case Content::Extremes: x[i] = (rng() % 8) != 0 ? kEdges[edge(rng)] : static_cast<std::int16_t>(any(rng)); break;
      case Content::ClickTrains: x[i] = clip(gauss(rng) * 40); break;
    }
  }
  if (content == Content::ClickTrains) {
    // Clicks a few frames apart, so that each repair enters the windows of
    // the clicks after it.
    std::uniform_int_distribution<std::size_t> gap(2, 30);
    for (std::size_t at = gap(rng); at < n; at += gap(rng)) x[at] = static_cast<std::int16_t>(any(rng));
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

// The first k in [from, to) for which the plain test holds, or to.
std::ptrdiff_t firstClickPlain(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  for (std::ptrdiff_t k = from; k < to; ++k) {
    if (isClick(x, k, 2, t)) return k;
  }
  return to;
}

// The first k in [from, to) whose jump passes the plain jump test, or to.
std::ptrdiff_t firstJumpPlain(const std::int16_t* x, std::ptrdiff_t from, std::ptrdiff_t to, ClickThresholds t) {
  for (std::ptrdiff_t k = from; k < to; ++k) {
    if (std::abs(x[k - 2] - x[k]) > t.base + 2 * windowActivity(x, k, 2)) return k;
  }
  return to;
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
      // A slot before the last one scanned from would scan the same slots
      // again and again.
      if (!r.clickIndexes.empty() && s - 40 <= static_cast<std::ptrdiff_t>(r.clickIndexes.back())) break;
      ++r.count;
      r.clickIndexes.push_back(static_cast<std::size_t>(s - 40));
      repairClick(x.data(), s, 2);
    }
    k = to;
  }
  r.repaired.assign(x.begin() + 40, x.end() - 2);
  return r;
}

TEST(ScanProperty, TheVectorFormRunsWhereverThereAre128BitVectors) {
  EXPECT_TRUE(scanKernelAvailable(ScanKernel::Portable));
#if defined(__x86_64__) || defined(__aarch64__)
  // SSE2 and NEON are part of these architectures: without this the vector
  // form would go untested here.
  EXPECT_TRUE(scanKernelAvailable(ScanKernel::Vector128));
#endif
}

TEST(ScanProperty, EveryKernelMatchesThePlainTestOnRandomStreams) {
  std::mt19937 rng(20261215);
  for (ScanKernel kernel : availableKernels()) {
    for (Content content : kContents) {
      for (Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
        for (int trial = 0; trial < 5; ++trial) {
          const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 20000)(rng);
          SCOPED_TRACE(::testing::Message() << "kernel " << scanKernelName(kernel) << " content "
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
}

TEST(ScanProperty, EveryKernelsJumpTestLetsThroughExactlyThePlainOnes) {
  // A jump test that let more samples through would still decide right,
  // but its cost would grow with the content; one that let fewer through
  // would miss clicks.
  std::mt19937 rng(99);
  for (Content content : kContents) {
    for (Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
      std::vector<std::int16_t> x(40, 0);
      const auto samples = makeStream(content, 3000, rng);
      x.insert(x.end(), samples.begin(), samples.end());
      x.push_back(0);
      x.push_back(0);
      const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(x.size()) - 2;
      const auto t = thresholdsFor(s);
      std::vector<std::ptrdiff_t> expected;
      for (std::ptrdiff_t k = firstJumpPlain(x.data(), 40, end, t); k < end; k = firstJumpPlain(x.data(), k + 1, end, t)) {
        expected.push_back(k);
      }
      for (ScanKernel kernel : availableKernels()) {
        SCOPED_TRACE(::testing::Message() << "kernel " << scanKernelName(kernel) << " content "
                                          << static_cast<int>(content) << " sensitivity " << static_cast<int>(s));
        std::vector<std::ptrdiff_t> got;
        for (std::ptrdiff_t from = 40; from < end;) {
          const std::ptrdiff_t k = scan::findJumpWith(kernel, x.data(), from, end, t);
          ASSERT_GE(k, from);
          if (k < end) got.push_back(k);
          from = k + 1;
        }
        ASSERT_EQ(got, expected);
      }
    }
  }
}

TEST(ScanProperty, EveryAlignmentOfFromAndTo) {
  // Every start and end against the 8, 16 and 32 lanes of the vector forms
  // and their warm-up before from, over streams dense with clicks.
  std::mt19937 rng(7);
  for (Content content : {Content::ClickTrains, Content::Extremes}) {
    for (Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
      std::vector<std::int16_t> x(40, 0);
      const auto samples = makeStream(content, 240, rng);
      x.insert(x.end(), samples.begin(), samples.end());
      x.push_back(0);
      x.push_back(0);
      const auto t = thresholdsFor(s);
      const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(x.size()) - 2;
      for (ScanKernel kernel : availableKernels()) {
        for (std::ptrdiff_t from = 40; from < 72; ++from) {
          for (std::ptrdiff_t to = from; to <= std::min(end, from + 100); ++to) {
            const std::ptrdiff_t expected = firstClickPlain(x.data(), from, to, t);
            const std::ptrdiff_t got = findClickWith(kernel, x.data(), from, to, t);
            const std::ptrdiff_t expectedJump = firstJumpPlain(x.data(), from, to, t);
            const std::ptrdiff_t gotJump = scan::findJumpWith(kernel, x.data(), from, to, t);
            if (got != expected || gotJump != expectedJump) {
              ADD_FAILURE() << "kernel " << scanKernelName(kernel) << " content " << static_cast<int>(content)
                            << " sensitivity " << static_cast<int>(s) << " from " << from << " to " << to
                            << ": click at " << got << ", the plain test's at " << expected << "; jump at "
                            << gotJump << ", the plain test's at " << expectedJump;
              return;
            }
          }
        }
      }
    }
  }
}

TEST(ScanProperty, ThresholdsAtTheEndsOfA16BitLane) {
  // A window whose one step is M and a jump of S right after it, for M and S
  // around the point where base + 2·M passes 65535, the largest jump there
  // is. The vector forms must neither wrap nor round there.
  const std::int32_t bases[] = {0, 1, 2, 499, 500, 1000, 3000, 32767, 32768, 65533, 65534, 65535};
  int clicks = 0, nonClicks = 0;
  for (ScanKernel kernel : availableKernels()) {
    for (std::int32_t base : bases) {
      const std::int32_t limit = (65535 - base) / 2;
      std::vector<std::int32_t> steps = {0, 1, limit - 1, limit, limit + 1, 32767, 32768, 65535};
      for (std::int32_t m : steps) {
        if (m < 0 || m > 65535) continue;
        for (std::int32_t jumpOver : {-1, 0, 1, 2}) {
          const std::int32_t jump = std::clamp(base + 2 * m + jumpOver, 0, 65535);
          for (std::int32_t jumpIs : {jump, 65535, 65534}) {
            // The lane of k moves across every position of a vector.
            for (std::ptrdiff_t lane = 0; lane < 32; lane += 3) {
              SCOPED_TRACE(::testing::Message() << "kernel " << scanKernelName(kernel) << " base " << base << " M "
                                                << m << " jump " << jumpIs << " lane " << lane);
              const std::ptrdiff_t k = 120;
              const std::ptrdiff_t from = k - lane;
              std::vector<std::int16_t> x(static_cast<std::size_t>(from + 70), 0);
              const std::int32_t v = -32768;
              for (std::ptrdiff_t w = k - 40; w <= k - 2; w += 2) x[static_cast<std::size_t>(w)] = static_cast<std::int16_t>(v);
              x[static_cast<std::size_t>(k - 40)] = static_cast<std::int16_t>(v + m);
              x[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v + jumpIs);
              x[static_cast<std::size_t>(k + 2)] = static_cast<std::int16_t>(v);
              const ClickThresholds t{base, 2};
              const std::ptrdiff_t to = from + 66;
              const std::ptrdiff_t expected = firstClickPlain(x.data(), from, to, t);
              (expected == k ? clicks : nonClicks) += 1;
              ASSERT_EQ(findClickWith(kernel, x.data(), from, to, t), expected);
              ASSERT_EQ(scan::findJumpWith(kernel, x.data(), from, to, t), firstJumpPlain(x.data(), from, to, t));
            }
          }
        }
      }
    }
  }
  // The table holds both sides of every boundary.
  EXPECT_GT(clicks, 0);
  EXPECT_GT(nonClicks, 0);
}

TEST(ScanProperty, SegmentEdgesAndTheEndOfTheReadableBuffer) {
  // Clicks right at from, right before to, and a buffer that ends at to + 1.
  for (ScanKernel kernel : availableKernels()) {
    for (std::ptrdiff_t to : {41, 57, 66, 100, 1100, 2107}) {
      for (std::ptrdiff_t at : {std::ptrdiff_t{40}, to - 2, to - 1}) {
        if (at < 40) continue;
        SCOPED_TRACE(::testing::Message() << "kernel " << scanKernelName(kernel) << " to " << to << " at " << at);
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
  for (ScanKernel kernel : availableKernels()) {
    std::vector<std::int16_t> x(400, 0);
    x[42] = 9000;
    const auto t = thresholdsFor(Sensitivity::Mid);
    ASSERT_EQ(findClickWith(kernel, x.data(), 40, 398, t), 42);
    for (std::ptrdiff_t from = 43; from < 120; ++from) {
      SCOPED_TRACE(::testing::Message() << "kernel " << scanKernelName(kernel) << " from " << from);
      EXPECT_EQ(findClickWith(kernel, x.data(), from, 398, t), 398);
    }
  }
}

}  // namespace
}  // namespace vantelo
