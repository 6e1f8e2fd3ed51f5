#include "jobs/worker_thread.h"

#include "jobs/job.h"

namespace vantelo {

std::thread startSystemThread(std::function<void()> body) { return std::thread(std::move(body)); }

WorkerThread::~WorkerThread() {
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::start() {
  thread_ = starter_([this] { run(); });
}

void WorkerThread::run() noexcept {
  std::exception_ptr error;
  try {
    execute();
  } catch (...) {
    error = std::current_exception();
  }
  // The last touch of this object on its own thread: from here on the host
  // may destroy it.
  host_.endJob(*this, error);
}

}  // namespace vantelo
