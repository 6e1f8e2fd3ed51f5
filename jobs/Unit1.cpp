/*
 * Moves the inputs in before starting the thread, whose body reads them for one Detect pass.
 */
#include "jobs/Unit1.h"

#include <utility>

namespace vantelo {

CheckThread::CheckThread(JobHost& host, JobInputs inputs, ThreadStarter starter)
    : WorkerThread(host, std::move(starter)), inputs_(std::move(inputs)) {
  start();
}

void CheckThread::execute() { runJobPass(PassMode::Detect, inputs_, *this, host()); }

}  // namespace vantelo
