#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace vantelo::test {

// Handles the window's events until done() holds, waking for each event
// that another thread posts (a job's reports and its end), and gives up
// after timeoutMs. What it waits for must change on this thread.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(timeoutMs);
  while (!done()) {
    if (!deadline.isActive()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// A double-click as the system delivers it: a click, then the second press
// that arrives as the double-click, then its release.
inline void doubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

}  // namespace vantelo::test

// Waits for a result of another thread; fails the test when it does not come.
#define ASSERT_EVENTUALLY(condition) \
  ASSERT_TRUE(::vantelo::test::waitUntil([&] { return static_cast<bool>(condition); })) << "never became true: " #condition
