#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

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

// Whether a window showed a job's calls as the job bridge promises. Both
// traces are lines such as "count 12", "position 300", "message 終了しました。",
// "end". The reports (mode, range, position, count) may be thinned: what
// the window shows is a part of what the job made, in the job's order. The
// other calls (messages, questions, the end) are all there, in order, and
// each finds the window showing the last report of every kind made before it.
inline ::testing::AssertionResult showsAsMade(const std::vector<std::string>& made,
                                              const std::vector<std::string>& shown) {
  const auto kindOf = [](const std::string& line) { return line.substr(0, line.find(' ')); };
  const auto isReport = [&](const std::string& line) {
    const std::string kind = kindOf(line);
    return kind == "mode" || kind == "range" || kind == "position" || kind == "count";
  };
  // Each trace cut at its other calls: the reports between them, and the call.
  struct Segment {
    std::vector<std::string> reports;
    std::string call;  // empty for the reports after the last call
  };
  const auto cut = [&](const std::vector<std::string>& trace) {
    std::vector<Segment> segments(1);
    for (const std::string& line : trace) {
      if (isReport(line)) {
        segments.back().reports.push_back(line);
      } else {
        segments.back().call = line;
        segments.emplace_back();
      }
    }
    return segments;
  };
  const std::vector<Segment> m = cut(made), s = cut(shown);
  if (m.size() != s.size()) {
    return ::testing::AssertionFailure() << m.size() - 1 << " calls made, " << s.size() - 1 << " shown";
  }
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i].call != s[i].call) {
      return ::testing::AssertionFailure() << "call " << i << ": made \"" << m[i].call << "\", shown \"" << s[i].call
                                           << "\"";
    }
    std::size_t next = 0;
    for (const std::string& line : s[i].reports) {
      while (next < m[i].reports.size() && m[i].reports[next] != line) ++next;
      if (next == m[i].reports.size()) {
        return ::testing::AssertionFailure() << "\"" << line << "\" shown out of order or never made, before \""
                                             << m[i].call << "\"";
      }
      ++next;
    }
    std::map<std::string, std::string> lastMade, lastShown;
    for (const std::string& line : m[i].reports) lastMade[kindOf(line)] = line;
    for (const std::string& line : s[i].reports) lastShown[kindOf(line)] = line;
    if (lastMade != lastShown) {
      return ::testing::AssertionFailure() << "before \"" << m[i].call << "\" the last report of some kind is missing";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vantelo::test

// Waits for a result of another thread; fails the test when it does not come.
#define ASSERT_EVENTUALLY(condition) \
  ASSERT_TRUE(::vantelo::test::waitUntil([&] { return static_cast<bool>(condition); })) << "never became true: " #condition
