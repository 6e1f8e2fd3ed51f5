/*
 * Checks the click decision, the repair and the search on small buffers of interleaved 16-bit
 * samples. around() puts one value at x[k], and isClick gets that index, the step of 2 to the same
 * channel's neighbours and a preset from thresholdsFor. The limits expected later follow from the
 * preset numbers checked first, so a changed preset moves them too. Where no fixed value is known,
 * isClick is compared with itself, under noise in the other channel and under negation.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/click.h"
#include "engine/click_scan.h"

namespace vantelo {
namespace {

constexpr std::ptrdiff_t k = 40;  // the sample under test, with a full window behind it

// A buffer of zeros with x[k] set, and room for x[k+2].
std::vector<std::int16_t> around(std::int16_t value) {
  // k + 3 is 43 samples, so x[42], the next neighbour of x[40], is the last; with k even, the even
  // indexes are the tested channel.
  std::vector<std::int16_t> x(k + 3, 0);
  x[k] = value;
  return x;
}

TEST(Thresholds, Presets) {
  EXPECT_EQ(thresholdsFor(Sensitivity::Low).base, 3000);
  EXPECT_EQ(thresholdsFor(Sensitivity::Low).multiplier, 4);
  EXPECT_EQ(thresholdsFor(Sensitivity::Mid).base, 1000);
  EXPECT_EQ(thresholdsFor(Sensitivity::Mid).multiplier, 3);
  EXPECT_EQ(thresholdsFor(Sensitivity::High).base, 500);
  EXPECT_EQ(thresholdsFor(Sensitivity::High).multiplier, 2);
}

TEST(ClickTest, ThresholdsAreStrictAtSilence) {
  struct Case {
    Sensitivity sensitivity;
    std::int16_t value;
    bool click;
  };
  // A click needs a jump above T and a spike above multiplier times T; at silence the spike is
  // twice the value. Low turns at 6000, where 2 · 6000 = 4 · 3000, and High at 500, where both
  // limits are met at once. For −32768 the spike is 65536, beyond 16 bits.
  constexpr Case cases[] = {
      {Sensitivity::Mid, 1000, false},  // jump equal to T
      {Sensitivity::Mid, 1001, false},  // jump passes, spike 2002 ≤ 3000
      {Sensitivity::Mid, 1500, false},  // spike exactly 3000
      {Sensitivity::Mid, 1501, true},
      {Sensitivity::Mid, -1501, true},
      {Sensitivity::Mid, -1500, false},
      {Sensitivity::Low, 6000, false},
      {Sensitivity::Low, 6001, true},
      {Sensitivity::Low, -6001, true},
      {Sensitivity::High, 500, false},
      {Sensitivity::High, 501, true},
      {Sensitivity::High, -501, true},
      {Sensitivity::Mid, 32767, true},
      {Sensitivity::Mid, -32768, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << " sensitivity " << static_cast<int>(c.sensitivity));
    auto x = around(c.value);
    EXPECT_EQ(isClick(x.data(), k, 2, thresholdsFor(c.sensitivity)), c.click);
  }
}

TEST(ClickTest, WindowActivityRaisesTheThreshold) {
  // One same-channel window sample of 250 among zeros, anywhere from x[k−40]
  // to x[k−4], gives M = 250 and T = 1500 with Mid.
  for (std::ptrdiff_t at = k - 40; at <= k - 4; at += 2) {
    SCOPED_TRACE(at);
    // The spike limit is 3 · 1500 = 4500: 2 · 2250 only equals it, 2 · 2251 = 4502 passes.
    for (auto [value, click] : {std::pair<std::int16_t, bool>{2250, false}, {2251, true}}) {
      auto x = around(value);
      x[static_cast<std::size_t>(at)] = 250;
      EXPECT_EQ(isClick(x.data(), k, 2, thresholdsFor(Sensitivity::Mid)), click);
    }
  }
  // x[k−2] is the previous neighbour, not part of the window's steps past
  // x[k−4]: a step between x[k−4] and x[k−2] counts, one into x[k] does not.
  auto x = around(2251);
  x[k - 2] = 0;
  x[k - 4] = 250;
  EXPECT_TRUE(isClick(x.data(), k, 2, thresholdsFor(Sensitivity::Mid)));
}

TEST(ClickTest, OtherChannelNeverMatters) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (std::int16_t value : {1500, 1501, 2000, -1501}) {
    auto x = around(value);
    const bool expected = isClick(x.data(), k, 2, thresholdsFor(Sensitivity::Mid));
    for (int trial = 0; trial < 50; ++trial) {
      for (std::ptrdiff_t i = 1; i < static_cast<std::ptrdiff_t>(x.size()); i += 2) x[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(any(rng));
      EXPECT_EQ(isClick(x.data(), k, 2, thresholdsFor(Sensitivity::Mid)), expected);
    }
  }
}

TEST(ClickTest, NegatingEverySampleGivesTheSameDecisionsAndNegatedRepairs) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> moderate(-3000, 3000);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::int16_t> x(k + 3);
    // Within ±3000 every value can be negated; −32768 has no 16-bit opposite.
    for (auto& s : x) s = static_cast<std::int16_t>(moderate(rng));
    std::vector<std::int16_t> neg(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) neg[i] = static_cast<std::int16_t>(-x[i]);
    for (Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
      ASSERT_EQ(isClick(x.data(), k, 2, thresholdsFor(s)), isClick(neg.data(), k, 2, thresholdsFor(s)));
    }
    repairClick(x.data(), k, 2);
    repairClick(neg.data(), k, 2);
    ASSERT_EQ(neg[k], -x[k]);
  }
}

// Each half is cut before the sum: −3 / 2 gives −1 twice, so −2, where halving the sum −6 would
// give −3. The old value 12345 plays no part, and the 9s belong to the other channel and must
// stay.
TEST(RepairClick, HalvesEachNeighbourTowardZero) {
  struct Case {
    std::int16_t prev, next, repaired;
  };
  constexpr Case cases[] = {
      {-3, -3, -2}, {3, -3, 0}, {1, 1, 0}, {-1, -1, 0}, {32767, 32767, 32766}, {-32768, -32768, -32768}, {5000, 0, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.prev << " " << c.next);
    std::vector<std::int16_t> x{c.prev, 9, 12345, 9, c.next};
    repairClick(x.data(), 2, 2);
    EXPECT_EQ(x[2], c.repaired);
    EXPECT_EQ(x[1], 9);
    EXPECT_EQ(x[3], 9);
  }
}

TEST(FindClick, ReturnsTheFirstClickOrTheEnd) {
  std::vector<std::int16_t> x(200, 0);
  x[100] = 5000;
  x[151] = -5000;
  const auto t = thresholdsFor(Sensitivity::Mid);
  EXPECT_EQ(findClick(x.data(), 40, 190, t), 100);
  // x[102] steps back by 5000 from the click at 100 but is no click itself, so the search runs on
  // to 151 in the other channel.
  EXPECT_EQ(findClick(x.data(), 101, 190, t), 151);
  EXPECT_EQ(findClick(x.data(), 152, 190, t), 190);
  EXPECT_EQ(findClick(x.data(), 40, 100, t), 100);  // to itself is not tested
}

}  // namespace
}  // namespace vantelo
