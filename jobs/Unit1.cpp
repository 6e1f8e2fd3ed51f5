#include "jobs/Unit1.h"

#include <utility>

namespace vantelo {

CheckThread::CheckThread(JobHost& host, JobInputs inputs) : WorkerThread(host), inputs_(std::move(inputs)) { start(); }

void CheckThread::execute() { runJobPass(PassMode::Detect, inputs_, *this, host()); }

}  // namespace vantelo
