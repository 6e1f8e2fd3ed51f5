#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

#include "jobs/worker_thread.h"
#include "scripted_dialogs.h"
#include "ui/job_bridge.h"
#include "ui_test_support.h"

namespace vantelo {
namespace {

// A job whose body is a script of calls to its host.
class ScriptJob final : public WorkerThread {
public:
  ScriptJob(JobHost& host, std::function<void(JobHost&)> body, std::atomic<bool>& destroyed)
      : WorkerThread(host), body_(std::move(body)), destroyed_(destroyed) {
    start();
  }
  ~ScriptJob() override { destroyed_ = true; }

protected:
  void execute() override { body_(host()); }

private:
  std::function<void(JobHost&)> body_;
  std::atomic<bool>& destroyed_;
};

// A window that records what reaches it, on which thread, and how far the
// job was ahead of it at each report.
class FakeWindow final : public JobWindow {
public:
  void setMode(PassMode) override { note("mode"); }
  void setRange(std::int32_t total) override { note("range " + std::to_string(total)); }
  void setPosition(std::int32_t position) override { note("position " + std::to_string(position)); }
  void setCount(std::int32_t count) override {
    if (count == failAtCount) throw std::runtime_error("cannot draw");
    note("count " + std::to_string(count));
  }
  Answer jobMessageBox(const std::string& text, Buttons) override {
    note("message " + text);
    if (failMessages) throw std::runtime_error("cannot show");
    return Answer::Yes;
  }
  void endJob(WorkerThread&, std::exception_ptr e) override {
    note("end");
    error = e;
    ended = true;
  }

  JobBridge* bridge = nullptr;
  std::vector<std::string> trace;
  std::size_t highestBacklog = 0;
  bool onWindowThread = true;
  bool failMessages = false;
  int failAtCount = -1;
  bool ended = false;
  std::exception_ptr error;

private:
  void note(std::string line) {
    onWindowThread = onWindowThread && QThread::currentThread() == bridge->thread();
    highestBacklog = std::max(highestBacklog, bridge->backlog());
    trace.push_back(std::move(line));
  }
};

class JobBridgeTest : public ::testing::Test {
protected:
  static constexpr std::size_t kBacklog = 64;
  void SetUp() override { window.bridge = &bridge; }

  FakeWindow window;
  JobBridge bridge{window, nullptr, kBacklog};
  std::atomic<bool> destroyed{false};
};

TEST_F(JobBridgeTest, CarriesEveryCallOverInOrderWithTheJobNeverFarAhead) {
  constexpr int kCounts = 20000;
  Answer answer = Answer::No;
  new ScriptJob(
      bridge,
      [&](JobHost& host) {
        host.setMode(PassMode::Detect);
        host.setRange(kCounts);
        for (int i = 0; i < kCounts; ++i) host.setCount(i);
        answer = host.messageBox("終了しました。", Buttons::YesNo);
        host.setPosition(kCounts);
      },
      destroyed);
  ASSERT_EVENTUALLY(destroyed);

  std::vector<std::string> expected{"mode", "range " + std::to_string(kCounts)};
  for (int i = 0; i < kCounts; ++i) expected.push_back("count " + std::to_string(i));
  expected.insert(expected.end(), {"message 終了しました。", "position " + std::to_string(kCounts), "end"});
  EXPECT_EQ(window.trace, expected);
  EXPECT_TRUE(window.onWindowThread);
  EXPECT_EQ(answer, Answer::Yes);
  EXPECT_LE(window.highestBacklog, kBacklog);
  EXPECT_EQ(window.error, nullptr);
  EXPECT_EQ(bridge.backlog(), 0u);
}

TEST_F(JobBridgeTest, AnErrorWhileAMessageIsShownIsRaisedInTheJob) {
  window.failMessages = true;
  bool goneOn = false;
  new ScriptJob(
      bridge,
      [&](JobHost& host) {
        (void)host.messageBox("上書きしますか？", Buttons::YesNo);
        goneOn = true;
      },
      destroyed);
  ASSERT_EVENTUALLY(destroyed);
  EXPECT_FALSE(goneOn);
  ASSERT_NE(window.error, nullptr);
  EXPECT_THROW(std::rethrow_exception(window.error), std::runtime_error);
  EXPECT_EQ(window.trace.back(), "end");
}

TEST_F(JobBridgeTest, AnErrorWhileAReportIsDrawnShowsInTheErrorBoxAndTheReportsGoOn) {
  test::ScriptedDialogs dialogs;
  window.failAtCount = 1;
  new ScriptJob(
      bridge,
      [](JobHost& host) {
        for (int i = 0; i < 3; ++i) host.setCount(i);
      },
      destroyed);
  ASSERT_EVENTUALLY(destroyed);
  EXPECT_EQ(window.trace, (std::vector<std::string>{"count 0", "count 2", "end"}));
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"cannot draw."});
}

}  // namespace
}  // namespace vantelo
