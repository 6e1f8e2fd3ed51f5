// DelThread: the job of a removal pass, run on a thread of its own.
#pragma once

#include "jobs/job.h"
#include "jobs/worker_thread.h"

namespace vantelo {

// The removal job of "ノイズ除去(&D)": one pass in Remove mode, writing the
// repaired copy to the job's output path. Its thread starts as soon as it
// has been constructed (std::system_error when it cannot be started).
class DelThread final : public WorkerThread {
public:
  DelThread(JobHost& host, JobInputs inputs, ThreadStarter starter = startSystemThread);

protected:
  void execute() override;

private:
  const JobInputs inputs_;
};

}  // namespace vantelo
