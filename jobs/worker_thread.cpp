#include "jobs/worker_thread.h"

#include <cerrno>
#include <system_error>

#include "jobs/job.h"

namespace vantelo {
namespace {

std::atomic<bool> threadStartFails{false};

}  // namespace

void failNextThreadStart() { threadStartFails.store(true); }

WorkerThread::~WorkerThread() {
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::start() {
  if (threadStartFails.exchange(false)) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  thread_ = std::thread([this] { run(); });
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
