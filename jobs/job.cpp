#include "jobs/job.h"

#include "jobs/worker_thread.h"

namespace vantelo {

Answer JobHost::refusalMessageBox(const std::string&, const std::string& reason, const std::string& text) {
  return messageBox(reason.empty() ? text : text + "\n" + reason, Buttons::Ok);
}

void runJobPass(PassMode mode, const JobInputs& inputs, const WorkerThread& job, JobHost& host) {
  PassRequest request{mode, inputs.inputPath, inputs.outputPath, inputs.sensitivity};
  request.layout = inputs.layout;
  request.repair = inputs.repair;
  request.clicks = inputs.marks.get();
  // Every outcome has been told to the user by the pass itself; the marks
  // only learn whether there is something to review.
  const PassResult result = runPass(request, [&job] { return job.stopRequested(); }, host, host);
  if (inputs.marks) inputs.marks->passEnded(result.outcome);
}

}  // namespace vantelo
