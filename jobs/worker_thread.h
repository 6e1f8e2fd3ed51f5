#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace vantelo {

class JobHost;

// Starts a thread that runs body, or throws std::system_error when the
// system has no thread to give. A job is handed one, so that a test can
// hand it one that refuses.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// The system's own: a std::thread.
[[nodiscard]] std::thread startSystemThread(std::function<void()> body);

// A thread that runs its body once, starting as soon as the object has been
// built, and that owns itself: when the body has returned, the thread hands
// the object to its host's endJob, and the host destroys it on the
// user-interface thread once that has run. Carries the stop request, the one
// piece of state the user-interface thread and the job share.
class WorkerThread {
public:
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Waits for the thread to return. Only the host destroys a job, and only
  // after its endJob has run, so the wait is at most the thread's last return.
  virtual ~WorkerThread();

  // Asks the body to stop; it is never cleared. Any thread, no lock.
  void requestStop() noexcept { stop_.store(true, std::memory_order_relaxed); }
  // One plain read of the flag: the pass asks at every block end. The flag
  // carries no other data across threads, so relaxed order suffices.
  [[nodiscard]] bool stopRequested() const noexcept { return stop_.load(std::memory_order_relaxed); }

protected:
  explicit WorkerThread(JobHost& host, ThreadStarter starter = startSystemThread)
      : host_(host), starter_(std::move(starter)) {}

  // Starts the thread through the starter. The final class calls it as the
  // last step of its constructor, so that the body never meets a half-built
  // object. Throws std::system_error when the system cannot start a thread;
  // then nothing runs and endJob never comes.
  void start();

  // The thread body. What escapes it is handed to endJob.
  virtual void execute() = 0;

  [[nodiscard]] JobHost& host() const { return host_; }

private:
  void run() noexcept;

  JobHost& host_;
  ThreadStarter starter_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vantelo
