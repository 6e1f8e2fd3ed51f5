/*
 * Runs scripted jobs on a worker thread and checks what a JobBridge passes on to a window on the
 * thread the bridge lives on. ScriptJob makes the host calls, the bridge carries them across, and
 * FakeWindow writes each one into a trace that the tests compare with what the job made. Reports
 * may be thinned to the latest of their kind, while messages and the end must arrive in their
 * place. A test waits for the destroyed flag before it reads the trace or anything the job has
 * written.
 */
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
    // Starting comes last, when body_ is already set, because execute may run on the other thread
    // at once. The class is final, so no further constructor is still to run.
    start();
  }
  // The tests keep no pointer to the job they create with new; this flag is how they learn that it
  // is gone.
  ~ScriptJob() override { destroyed_ = true; }

protected:
  // Whatever the script throws leaves execute too, and the tests find it again in the window's
  // error.
  void execute() override { body_(host()); }

private:
  std::function<void(JobHost&)> body_;
  std::atomic<bool>& destroyed_;
};

// A window that records what reaches it, on which thread, and how many
// reports waited for it at each one.
class FakeWindow final : public JobWindow {
public:
  void setMode(PassMode) override { note("mode"); }
  void setRange(std::int32_t total) override { note("range " + std::to_string(total)); }
  void setPosition(std::int32_t position) override { note("position " + std::to_string(position)); }
  void setCount(std::int32_t count) override {
    // Thrown before the note, so a count that fails to draw leaves no line in the trace.
    if (count == failAtCount) throw std::runtime_error("cannot draw");
    if (onCount) onCount();
    note("count " + std::to_string(count));
  }
  Answer jobMessageBox(const std::string& text, Buttons) override {
    // Noted before the throw, so a message that fails still shows in the trace.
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
  std::size_t mostPending = 0;
  bool onWindowThread = true;
  bool failMessages = false;
  int failAtCount = -1;
  std::function<void()> onCount;
  bool ended = false;
  std::exception_ptr error;

private:
  void note(std::string line) {
    // Once false it stays false: a single call on a wrong thread is enough to fail the check at
    // the end.
    onWindowThread = onWindowThread && QThread::currentThread() == bridge->thread();
    mostPending = std::max(mostPending, bridge->pending());
    trace.push_back(std::move(line));
  }
};

class JobBridgeTest : public ::testing::Test {
protected:
  // The window is built first, since the bridge needs a reference to it, so its pointer back can
  // only be set here.
  void SetUp() override { window.bridge = &bridge; }

  FakeWindow window;
  test::ScriptedDialogs dialogs;
  // Declared after the window and the dialogs it refers to, so it is built after them and
  // destroyed before them.
  JobBridge bridge{window, dialogs};
  std::atomic<bool> destroyed{false};
};

// Tests the checker that the next test relies on. "count 0", "position 3" and "count 1" may go
// missing because a later report of the same kind follows before the message. "count 2" and
// "position 6" may not, being the latest when the message is made.
TEST(ShowsAsMade, TakesThinnedReportsAndRefusesWhatTheBridgeMustNeverDo) {
  const std::vector<std::string> made{"mode", "range 9", "count 0", "position 3", "count 1", "count 2",
                                      "position 6", "message a", "position 9", "end"};
  const struct {
    const char* name;
    std::vector<std::string> shown;
    bool fine;
  } cases[] = {
      {"everything", made, true},
      {"thinned", {"mode", "range 9", "count 2", "position 6", "message a", "position 9", "end"}, true},
      {"some thinned", {"mode", "range 9", "count 0", "position 3", "count 2", "position 6", "message a", "position 9", "end"}, true},
      {"a final count missing before the message", {"mode", "range 9", "count 1", "position 6", "message a", "position 9", "end"}, false},
      {"reports out of order", {"mode", "range 9", "position 6", "count 0", "count 2", "message a", "position 9", "end"}, false},
      {"a report after its call", {"mode", "range 9", "count 2", "message a", "position 6", "position 9", "end"}, false},
      {"the message missing", {"mode", "range 9", "count 2", "position 6", "position 9", "end"}, false},
      {"the end first", {"end", "mode", "range 9", "count 2", "position 6", "message a", "position 9"}, false},
      {"a value never made", {"mode", "range 9", "count 7", "count 2", "position 6", "message a", "position 9", "end"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<bool>(test::showsAsMade(made, c.shown)), c.fine);
  }
}

TEST_F(JobBridgeTest, ShowsTheLatestReportsAndEveryOtherCallInTheJobsOrder) {
  constexpr int kCounts = 20000;
  std::vector<std::string> made;
  Answer answer = Answer::No;
  new ScriptJob(
      bridge,
      [&](JobHost& host) {
        // The line is recorded before the call is made, so the list holds the job's own order
        // whatever the window does meanwhile.
        const auto make = [&](std::string line, const std::function<void()>& call) {
          made.push_back(std::move(line));
          call();
        };
        make("mode", [&] { host.setMode(PassMode::Detect); });
        make("range " + std::to_string(kCounts), [&] { host.setRange(kCounts); });
        for (int i = 0; i < kCounts; ++i) {
          make("count " + std::to_string(i), [&] { host.setCount(i); });
          if (i % 64 == 0) make("position " + std::to_string(i), [&] { host.setPosition(i); });
        }
        // The call returns only with the window's answer. Position reports before it must
        // therefore be shown ahead of the message, and the one after it cannot be.
        make("message 終了しました。", [&] { answer = host.messageBox("終了しました。", Buttons::YesNo); });
        make("position " + std::to_string(kCounts), [&] { host.setPosition(kCounts); });
        // The end is no call of the script, so it is added by hand to match the window's last
        // line.
        made.push_back("end");
      },
      destroyed);
  ASSERT_EVENTUALLY(destroyed);

  EXPECT_TRUE(test::showsAsMade(made, window.trace));
  EXPECT_TRUE(window.onWindowThread);
  EXPECT_EQ(answer, Answer::Yes);
  // One report of each kind at most ever waits.
  EXPECT_LE(window.mostPending, 4u);
  EXPECT_EQ(window.error, nullptr);
  EXPECT_EQ(bridge.pending(), 0u);
}

TEST_F(JobBridgeTest, AWindowBusyDrawingNeverHoldsTheJobUp) {
  // The window is stuck drawing the first count until the job has made all
  // its reports; a bridge that made the job wait for the window would keep
  // it from ever getting there.
  constexpr int kCounts = 100000;
  std::mutex m;
  std::condition_variable reportsMade;
  bool allMade = false;
  bool windowGaveUp = false;
  bool firstCount = true;
  window.onCount = [&] {
    // Only the first count waits; later ones are drawn at once.
    if (!std::exchange(firstCount, false)) return;
    std::unique_lock lock(m);
    // The condition is checked before waiting, so a notification sent earlier is not missed. If
    // the job is held up, the wait ends after 20 seconds and the test fails instead of hanging.
    windowGaveUp = !reportsMade.wait_for(lock, std::chrono::seconds(20), [&] { return allMade; });
  };
  new ScriptJob(
      bridge,
      [&](JobHost& host) {
        for (int i = 0; i <= kCounts; ++i) host.setCount(i);
        {
          std::lock_guard lock(m);
          allMade = true;
        }
        reportsMade.notify_all();
      },
      destroyed);
  ASSERT_EVENTUALLY(destroyed);
  EXPECT_FALSE(windowGaveUp);
  EXPECT_EQ(window.trace.back(), "end");
  // However many counts were dropped while the window was stuck, the last value, 100000, has to be
  // drawn just before the end.
  EXPECT_EQ(window.trace[window.trace.size() - 2], "count " + std::to_string(kCounts));
}

TEST_F(JobBridgeTest, AnErrorWhileAMessageIsShownIsRaisedInTheJob) {
  window.failMessages = true;
  bool goneOn = false;
  new ScriptJob(
      bridge,
      [&](JobHost& host) {
        (void)host.messageBox("上書きしますか？", Buttons::YesNo);
        // Not reached: the window's error comes out of messageBox on the job's thread, ends the
        // script and arrives at endJob with its type kept.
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
  // The last count is always shown, so it always fails.
  window.failAtCount = 2;
  new ScriptJob(
      bridge,
      [](JobHost& host) {
        for (int i = 0; i < 3; ++i) host.setCount(i);
        host.setPosition(5);
      },
      destroyed);
  ASSERT_EVENTUALLY(destroyed);
  ASSERT_GE(window.trace.size(), 2u);
  // Counts 0 and 1 may be dropped or drawn, but count 2 fails and leaves no line, so "position 5"
  // is the last report before the end.
  EXPECT_EQ(window.trace[window.trace.size() - 2], "position 5");
  EXPECT_EQ(window.trace.back(), "end");
  // A drawing error goes to the dialogs once, with a full stop added, and does not become the
  // job's error.
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"cannot draw."});
}

}  // namespace
}  // namespace vantelo
