#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "jobs/job.h"
#include "ui/dialogs.h"

namespace vantelo {

// What the window does for a job, on the user-interface thread.
class JobWindow : public ProgressSink {
public:
  // Shows a message of the job's pass and returns the answer.
  virtual Answer jobMessageBox(const std::string& text, Buttons buttons) = 0;
  // The window's end steps for a job whose body has returned.
  virtual void endJob(WorkerThread& job, std::exception_ptr error) = 0;
};

// The host of the window's jobs: carries every call a job makes on its
// thread over to the user-interface thread.
//
// The progress reports never hold the job up. They wait in a small table,
// one per kind (mode, range, position, count); a report whose kind already
// waits takes its place, so the latest value wins, and the table is shown
// in the order of the latest reports. The window shows it soon after a
// report arrives, and at most once per minInterval while reports keep
// coming, so that a scratchy record with a click every few samples costs
// the window a few redraws a frame, not one per click, and its input (the
// stop button) is never queued behind them.
//
// messageBox and endJob keep their order exactly: each first shows every
// report made before it, then runs. messageBox waits for the answer; endJob
// is the last call of a job, after which the job is destroyed there.
class JobBridge final : public QObject, public JobHost {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kMinInterval{16};

  // An error raised while a report or the end is shown in window shows in
  // the error box of dialogs.
  JobBridge(JobWindow& window, Dialogs& dialogs, QObject* parent = nullptr,
            std::chrono::milliseconds minInterval = kMinInterval);

  // Reports made and not yet shown: at most one of each kind.
  [[nodiscard]] std::size_t pending() const;

  void setMode(PassMode mode) override;
  void setRange(std::int32_t total) override;
  void setPosition(std::int32_t position) override;
  void setCount(std::int32_t count) override;
  // An error raised while the box is shown is raised again on the job's
  // thread, where it ends the pass.
  Answer messageBox(const std::string& text, Buttons buttons) override;
  void endJob(WorkerThread& job, std::exception_ptr error) override;

private:
  enum class Kind { Mode, Range, Position, Count };
  struct Report {
    Kind kind;
    std::int32_t value;
  };

  // On the job's thread.
  void report(Kind kind, std::int32_t value);
  // On the user-interface thread: a show that came due, and the show that
  // comes before a message or the end.
  void showWhenDue();
  void showPending();

  JobWindow& window_;
  Dialogs& dialogs_;
  const std::chrono::milliseconds minInterval_;
  // Holds the next show back until minInterval has passed since the last.
  QTimer holdBack_;
  std::chrono::steady_clock::time_point lastShown_{};

  mutable std::mutex mutex_;
  std::vector<Report> pending_;  // guarded by mutex_
  bool showScheduled_ = false;   // guarded by mutex_: a show is on its way
};

}  // namespace vantelo
