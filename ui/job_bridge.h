#pragma once

#include <QObject>
#include <exception>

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
class JobBridge final : public QObject, public JobHost {
  Q_OBJECT
public:
  explicit JobBridge(JobWindow& window, QObject* parent = nullptr) : QObject(parent), window_(window) {}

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
};

}  // namespace vantelo
