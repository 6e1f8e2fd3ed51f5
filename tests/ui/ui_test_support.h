#pragma once

#include <QTest>
#include <gtest/gtest.h>

// Waits for a result of another thread, handling the window's events
// meanwhile; fails the test when it does not come within ten seconds.
#define ASSERT_EVENTUALLY(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 10000)) \
  << "never became true: " #condition
#define EXPECT_EVENTUALLY(condition) EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 10000)) \
  << "never became true: " #condition

namespace vantelo::test {

// A double-click as the system delivers it: a click, then the second press
// that arrives as the double-click, then its release.
inline void doubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

}  // namespace vantelo::test
