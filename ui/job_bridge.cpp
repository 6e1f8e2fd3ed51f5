#include "ui/job_bridge.h"

#include <memory>

#include "jobs/worker_thread.h"
#include "ui/error_box.h"

namespace vantelo {

template <class Call>
void JobBridge::post(Call call) {
  {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return backlog_ < maxBacklog_; });
    ++backlog_;
  }
  QMetaObject::invokeMethod(
      this,
      [this, call = std::move(call)] {
        reportErrors(call);
        {
          std::lock_guard lock(mutex_);
          --backlog_;
        }
        drained_.notify_one();
      },
      Qt::QueuedConnection);
}

std::size_t JobBridge::backlog() const {
  std::lock_guard lock(mutex_);
  return backlog_;
}

void JobBridge::setMode(PassMode mode) {
  post([this, mode] { window_.setMode(mode); });
}

void JobBridge::setRange(std::int32_t total) {
  post([this, total] { window_.setRange(total); });
}

void JobBridge::setPosition(std::int32_t position) {
  post([this, position] { window_.setPosition(position); });
}

void JobBridge::setCount(std::int32_t count) {
  post([this, count] { window_.setCount(count); });
}

Answer JobBridge::messageBox(const std::string& text, Buttons buttons) {
  // Should the box never be shown (the window gone meanwhile), a question
  // is taken as declined.
  Answer answer = buttons == Buttons::Ok ? Answer::Ok : Answer::No;
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      this,
      [&] {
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
  post([this, job = &job, error] {
    const std::unique_ptr<WorkerThread> ending(job);
    window_.endJob(*job, error);
  });
}

}  // namespace vantelo
