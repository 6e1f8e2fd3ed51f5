/*
 * Carries a job's calls from its thread to the thread this object lives in, using Qt's queued
 * calls. Progress reports gather in pending_ and one queued show delivers them, while messageBox
 * and endJob first empty that table themselves. The mutex guards only the table and
 * showScheduled_; lastShown_ and holdBack_ need no lock because only the user-interface thread
 * touches them once the bridge is built.
 */
#include "ui/job_bridge.h"

#include <algorithm>
#include <memory>

#include "jobs/worker_thread.h"
#include "ui/error_box.h"

namespace vantelo {

JobBridge::JobBridge(JobWindow& window, Dialogs& dialogs, QObject* parent, std::chrono::milliseconds minInterval)
    : QObject(parent), window_(window), dialogs_(dialogs), minInterval_(minInterval) {
  holdBack_.setSingleShot(true);
  connect(&holdBack_, &QTimer::timeout, this, &JobBridge::showWhenDue);
  pending_.reserve(4);
}

std::size_t JobBridge::pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void JobBridge::report(Kind kind, std::int32_t value) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    // The earlier report of this kind has not been shown: it never will be.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [kind](const Report& r) { return r.kind == kind; }),
                   pending_.end());
    // Added at the end, so position 10, count 1, position 20 leaves count 1, then position 20.
    pending_.push_back({kind, value});
    // True only when no show is on its way, so a burst of reports posts a single event.
    schedule = !std::exchange(showScheduled_, true);
  }
  if (schedule) QMetaObject::invokeMethod(this, &JobBridge::showWhenDue, Qt::QueuedConnection);
}

void JobBridge::showWhenDue() {
  const auto due = lastShown_ + minInterval_;
  const auto now = std::chrono::steady_clock::now();
  if (now < due) {
    if (!holdBack_.isActive()) {
      // With 16 ms between shows and the last one 5 ms ago, this waits 11 ms. Rounding up keeps
      // the timer from being set short of the due time. showScheduled_ stays true meanwhile, so
      // new reports post nothing.
      holdBack_.start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Cleared before the table is taken: a report arriving in between schedules its own show. In
    // the other order it could wait in the table with no show coming.
    showScheduled_ = false;
  }
  showPending();
}

void JobBridge::showPending() {
  std::vector<Report> reports;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that the lock is not held while the window redraws, which would block the
    // job's next report.
    reports.swap(pending_);
    pending_.reserve(4);
  }
  if (reports.empty()) return;
  lastShown_ = std::chrono::steady_clock::now();
  for (const Report& r : reports) {
    // Wrapped one by one, so an error in one report does not drop those after it.
    reportErrors(dialogs_, [&] {
      switch (r.kind) {
        case Kind::Mode:
          window_.setMode(static_cast<PassMode>(r.value));
          break;
        case Kind::Range:
          window_.setRange(r.value);
          break;
        case Kind::Position:
          window_.setPosition(r.value);
          break;
        case Kind::Count:
          window_.setCount(r.value);
          break;
      }
    });
  }
}

void JobBridge::setMode(PassMode mode) { report(Kind::Mode, static_cast<std::int32_t>(mode)); }

void JobBridge::setRange(std::int32_t total) { report(Kind::Range, total); }

void JobBridge::setPosition(std::int32_t position) { report(Kind::Position, position); }

void JobBridge::setCount(std::int32_t count) { report(Kind::Count, count); }

Answer JobBridge::messageBox(const std::string& text, Buttons buttons) {
  // Should the box never be shown (the window gone meanwhile), a question
  // is taken as declined.
  Answer answer = buttons == Buttons::Ok ? Answer::Ok : Answer::No;
  std::exception_ptr error;
  // Blocks until the lambda has run, which makes capturing locals by reference sound. Calling this
  // on the bridge's own thread would deadlock.
  QMetaObject::invokeMethod(
      this,
      [&] {
        // The box shows over the final position and count.
        showPending();
        try {
          answer = window_.jobMessageBox(text, buttons);
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
  return answer;
}

void JobBridge::endJob(WorkerThread& job, std::exception_ptr error) {
  QMetaObject::invokeMethod(
      this,
      [this, job = &job, error] {
        // Takes ownership first, so the job is destroyed last, after the window's end steps, even
        // when those fail.
        const std::unique_ptr<WorkerThread> ending(job);
        showPending();
        reportErrors(dialogs_, [&] { window_.endJob(*job, error); });
      },
      Qt::QueuedConnection);
}

}  // namespace vantelo
