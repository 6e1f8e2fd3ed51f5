/*
 * Decides, call by call, whether a file operation goes ahead, fails or falls short, following a
 * plan that a test installs for the whole process. Each counting hook loads the shared plan
 * pointer, then has decide() raise that operation's counter and compare it with the plan's chosen
 * numbers. With no plan installed, nothing is counted.
 */
#include "platform/file_faults.h"

#include <atomic>

namespace vantelo {
namespace {
std::atomic<FileFaultPlan*> currentPlan{nullptr};

// Counted atomically: a pass may read on two threads at once.
FaultAction decide(int& counter, int failAt, int shortAt) {
  // fetch_add returns the count before this call, so the + 1 makes it 1-based: with failAt 3, the
  // call that finds 2 fails.
  const int call = std::atomic_ref<int>(counter).fetch_add(1) + 1;
  // Fail wins when both numbers name the same call.
  if (call == failAt) return FaultAction::Fail;
  if (call == shortAt) return FaultAction::Short;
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

FaultAction nextFlushFault() {
  FileFaultPlan* plan = currentPlan.load(std::memory_order_relaxed);
  if (plan == nullptr) return FaultAction::None;
  return decide(plan->flushes, plan->failFlushAt, 0);
}

// Counts nothing, so the answer stays the same however often it is asked.
bool unnamedFilesRefused() {
  const FileFaultPlan* plan = currentPlan.load(std::memory_order_relaxed);
  return plan != nullptr && plan->noUnnamedFiles;
}

}  // namespace vantelo
