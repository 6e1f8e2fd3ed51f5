#pragma once

#include <QObject>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>

#include "jobs/job.h"

namespace vantelo {

// What the window does for a job, on the user-interface thread.
class JobWindow : public ProgressSink {
public:
  // Shows a message of the job's pass and returns the answer.
  virtual Answer jobMessageBox(const std::string& text, Buttons buttons) = 0;
  // The window's end steps for a job whose body has returned.
  virtual void endJob(WorkerThread& job, std::exception_ptr error) = 0;
};

// The host of the window's jobs. Every call a job makes on its thread is
// posted to the user-interface thread's event queue, which runs them one at
// a time in the order they were posted: the progress reports and endJob
// without waiting, messageBox waiting for the answer. So a box shows only
// after every report before it has been drawn, and endJob comes last. After
// endJob the job is destroyed there.
//
// A job runs at most maxBacklog calls ahead of the window: a pass that finds
// a click in most of its samples would otherwise fill memory with reports
// faster than the window can draw them. Past that the job waits.
class JobBridge final : public QObject, public JobHost {
  Q_OBJECT
public:
  static constexpr std::size_t kMaxBacklog = 4096;

  explicit JobBridge(JobWindow& window, QObject* parent = nullptr, std::size_t maxBacklog = kMaxBacklog)
      : QObject(parent), window_(window), maxBacklog_(maxBacklog) {}

  // Calls posted and not yet carried out.
  [[nodiscard]] std::size_t backlog() const;

  void setMode(PassMode mode) override;
  void setRange(std::int32_t total) override;
  void setPosition(std::int32_t position) override;
  void setCount(std::int32_t count) override;
  // An error raised while the box is shown is raised again on the job's
  // thread, where it ends the pass.
  Answer messageBox(const std::string& text, Buttons buttons) override;
  void endJob(WorkerThread& job, std::exception_ptr error) override;

private:
  template <class Call>
  void post(Call call);

  JobWindow& window_;
  const std::size_t maxBacklog_;
  mutable std::mutex mutex_;
  std::condition_variable drained_;
  std::size_t backlog_ = 0;
};

}  // namespace vantelo
