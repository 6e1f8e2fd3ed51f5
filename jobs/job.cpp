#include "jobs/job.h"

#include "jobs/worker_thread.h"

namespace vantelo {

void runJobPass(PassMode mode, const JobInputs& inputs, const WorkerThread& job, JobHost& host) {
  PassRequest request{mode, inputs.inputPath, inputs.outputPath, inputs.sensitivity};
  request.repair = inputs.repair;
  // Every outcome has been told to the user by the pass itself.
  (void)runPass(request, [&job] { return job.stopRequested(); }, host, host);
}

}  // namespace vantelo
