#include <gtest/gtest.h>

#include "engine/percent_text.h"

namespace vantelo {
namespace {

TEST(PercentText, SinglePrecisionQuotientRoundedHalfUp) {
  struct Case {
    std::int32_t position, maximum;
    const char* text;
  };
  constexpr Case cases[] = {
      {0, 100, "0.0%"},
      {0, 7, "0.0%"},
      {1, 3, "33.3%"},
      {2, 3, "66.7%"},
      {1, 80, "1.3%"},      // q = 1.25 exactly: the half rounds up
      {49, 400, "12.3%"},   // q = 12.25
      {3, 2000, "0.2%"},    // q = 0.150000006
      {1, 2000, "0.1%"},    // q = 0.05
      {1, 2001, "0.0%"},    // just below 0.05
      {1, 20000, "0.0%"},
      {100, 100, "100.0%"},
      {123456789, 123456789, "100.0%"},
      {2147483647, 2147483647, "100.0%"},
      {999, 1000, "99.9%"},
      {9995, 10000, "99.9%"},   // 99.95 is 99.9499969 in single precision
      {1073741823, 1073741824, "100.0%"},
      {16777217, 33554432, "50.0%"},  // the low bit is lost in single precision
      {5, 1, "500.0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << "/" << c.maximum);
    EXPECT_EQ(percentText(c.position, c.maximum, "."), c.text);
  }
}

TEST(PercentText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(percentText(1, 3, ","), "33,3%");
  EXPECT_EQ(percentText(49, 400, "."), "12.3%");
}

}  // namespace
}  // namespace vantelo
