#include "platform/file_faults.h"

#include <atomic>

namespace vantelo {
namespace {
std::atomic<FileFaultPlan*> currentPlan{nullptr};

FaultAction decide(int& counter, int failAt, int shortAt) {
  ++counter;
  if (counter == failAt) return FaultAction::Fail;
  if (counter == shortAt) return FaultAction::Short;
  return FaultAction::None;
}
}  // namespace

void installFileFaults(FileFaultPlan* plan) { currentPlan.store(plan); }

FaultAction nextReadFault() {
  FileFaultPlan* plan = currentPlan.load(std::memory_order_relaxed);
  if (plan == nullptr) return FaultAction::None;
  return decide(plan->reads, plan->failReadAt, plan->shortReadAt);
}

FaultAction nextWriteFault() {
  FileFaultPlan* plan = currentPlan.load(std::memory_order_relaxed);
  if (plan == nullptr) return FaultAction::None;
  return decide(plan->writes, plan->failWriteAt, plan->shortWriteAt);
}

FaultAction nextTruncateFault() {
  FileFaultPlan* plan = currentPlan.load(std::memory_order_relaxed);
  if (plan == nullptr) return FaultAction::None;
  return decide(plan->truncates, plan->failTruncateAt, 0);
}

FaultAction nextCommitFault() {
  FileFaultPlan* plan = currentPlan.load(std::memory_order_relaxed);
  if (plan == nullptr) return FaultAction::None;
  return decide(plan->commits, plan->failCommitAt, 0);
}

}  // namespace vantelo
