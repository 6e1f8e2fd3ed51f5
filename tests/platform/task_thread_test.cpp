#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/task_thread.h"

namespace vantelo {
namespace {

// What a task does: nothing, or raise an error that names it.
struct Job {
  const char* error = nullptr;
  bool ran = false;
};

void runJob(void* context) {
  auto& job = *static_cast<Job*>(context);
  job.ran = true;
  if (job.error != nullptr) throw std::runtime_error(job.error);
}

std::string messageOf(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(TaskThread, ATasksErrorReachesTheWaitOfItsTicketAndNoOther) {
  // Waited for out of order: each wait gives its own task's error, once,
  // and a task after one that raised is still carried out.
  TaskThread thread;
  Job jobs[] = {{nullptr}, {"second failed"}, {nullptr}, {"fourth failed"}, {nullptr}};
  TaskThread::Ticket tickets[5];
  for (std::size_t i = 0; i < 5; ++i) tickets[i] = thread.submit(&runJob, &jobs[i], i % 2 == 0);
  for (const std::size_t i : {4, 3, 0, 1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(messageOf(thread.wait(tickets[i])), jobs[i].error != nullptr ? jobs[i].error : "");
    EXPECT_TRUE(jobs[i].ran);
    EXPECT_TRUE(thread.done(tickets[i]));
  }
  EXPECT_FALSE(thread.wait(tickets[1]));  // taken already
  EXPECT_FALSE(thread.wait(tickets[3]));
  // A later task raises no longer: the earlier errors are not its.
  Job clean;
  EXPECT_FALSE(thread.wait(thread.submit(&runJob, &clean, true)));
  EXPECT_TRUE(clean.ran);
}

TEST(TaskThread, ATicketWhoseSlotWasTakenOverGivesNotTheNewTasksError) {
  // The task kDepth after one not waited for takes over its slot; the old
  // ticket's wait must not hand out the new task's error.
  TaskThread thread;
  Job first;
  const TaskThread::Ticket old = thread.submit(&runJob, &first, true);
  std::vector<Job> later(TaskThread::kDepth);
  later.back().error = "in the old slot";
  TaskThread::Ticket last = 0;
  for (Job& job : later) last = thread.submit(&runJob, &job, true);
  Job after;  // once it is done, so is the task in the old slot
  EXPECT_FALSE(thread.wait(thread.submit(&runJob, &after, true)));
  EXPECT_FALSE(thread.wait(old));
  EXPECT_EQ(messageOf(thread.wait(last)), "in the old slot");
}

// A task that holds the thread until the owner lets it go.
struct Gate {
  std::atomic<bool> open{false};
  std::vector<int>* order = nullptr;
};

void waitAtGate(void* context) {
  auto& gate = *static_cast<Gate*>(context);
  gate.open.wait(false);
  gate.order->push_back(0);
}

struct Numbered {
  int number = 0;
  std::vector<int>* order = nullptr;
};

void recordNumber(void* context) {
  auto& n = *static_cast<Numbered*>(context);
  n.order->push_back(n.number);
}

TEST(TaskThread, TasksStillQueuedAtDestructionAreCarriedOutInOrder) {
  std::vector<int> order;
  Gate gate;
  gate.order = &order;
  std::vector<Numbered> queued;
  for (int i = 1; i < static_cast<int>(TaskThread::kDepth); ++i) queued.push_back({i, &order});
  {
    TaskThread thread;
    (void)thread.submit(&waitAtGate, &gate, true);
    // Not urgent and never waited for: these wait in the queue.
    for (Numbered& n : queued) (void)thread.submit(&recordNumber, &n, false);
    gate.open = true;
    gate.open.notify_one();
  }
  ASSERT_EQ(order.size(), TaskThread::kDepth);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i));
}

struct DepthProbe {
  std::atomic<bool> submittingMore{false};
  std::atomic<std::size_t> submitsReturned{0};
  std::size_t seenWhileHeld = 0;
};

// Holds the thread until the owner is in the submit after the kDepth-th,
// then gives that submit every chance to return while it still runs.
void holdThread(void* context) {
  auto& probe = *static_cast<DepthProbe*>(context);
  probe.submittingMore.wait(false);
  for (int i = 0; i < 10000 && probe.submitsReturned.load() == TaskThread::kDepth; ++i) std::this_thread::yield();
  probe.seenWhileHeld = probe.submitsReturned.load();
}

void nothing(void*) {}

TEST(TaskThread, SubmitHoldsTheOwnerWhileKDepthTasksAreNotCarriedOut) {
  DepthProbe probe;
  std::optional<TaskThread> thread;
  thread.emplace();
  // The owner is a thread of its own, so that this one can never be the
  // one held.
  std::thread owner([&] {
    (void)thread->submit(&holdThread, &probe, true);
    ++probe.submitsReturned;
    for (std::size_t i = 1; i < TaskThread::kDepth; ++i) {
      (void)thread->submit(&nothing, nullptr, false);
      ++probe.submitsReturned;
    }
    probe.submittingMore = true;
    probe.submittingMore.notify_one();
    const TaskThread::Ticket ticket = thread->submit(&nothing, nullptr, true);
    ++probe.submitsReturned;
    (void)thread->wait(ticket);
  });
  owner.join();
  thread.reset();
  EXPECT_EQ(probe.seenWhileHeld, TaskThread::kDepth);
  EXPECT_EQ(probe.submitsReturned.load(), TaskThread::kDepth + 1);
}

}  // namespace
}  // namespace vantelo
