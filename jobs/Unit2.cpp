/*
 * Runs one Remove pass on a thread started only once its inputs are in place.
 */
#include "jobs/Unit2.h"

#include <utility>

namespace vantelo {

DelThread::DelThread(JobHost& host, JobInputs inputs, ThreadStarter starter)
    : WorkerThread(host, std::move(starter)), inputs_(std::move(inputs)) {
  start();
}

void DelThread::execute() { runJobPass(PassMode::Remove, inputs_, *this, host()); }

}  // namespace vantelo
