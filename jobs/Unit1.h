// CheckThread: the job of a detection pass, run on a thread of its own.
#pragma once

#include "jobs/job.h"
#include "jobs/worker_thread.h"

namespace vantelo {

// The detection job of "ノイズ検出(&C)": one pass in Detect mode. Its thread
// starts as soon as it has been constructed (std::system_error when it
// cannot be started).
class CheckThread final : public WorkerThread {
public:
  CheckThread(JobHost& host, JobInputs inputs, ThreadStarter starter = startSystemThread);

protected:
  void execute() override;

private:
  const JobInputs inputs_;
};

}  // namespace vantelo
