// The program's operator new and delete, over malloc and free, with a seam
// that makes one chosen allocation fail.
#include "failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
std::atomic<std::size_t> failFrom{0};  // 0: nothing armed
// The thread whose allocations are spared; a default id spares none.
std::atomic<std::thread::id> spared{};

bool sparedHere() {
  const std::thread::id id = spared.load();
  return id != std::thread::id() && id == std::this_thread::get_id();
}
}  // namespace

namespace vantelo::test {

void failNextAllocationOfAtLeast(std::size_t bytes) {
  spared.store(std::thread::id());
  failFrom.store(bytes);
}

void failNextAllocationOffThisThreadOfAtLeast(std::size_t bytes) {
  spared.store(std::this_thread::get_id());
  failFrom.store(bytes);
}

bool allocationFailureArmed() { return failFrom.load() != 0; }

}  // namespace vantelo::test

void* operator new(std::size_t size) {
  std::size_t armed = failFrom.load();
  if (armed != 0 && size >= armed && !sparedHere() && failFrom.compare_exchange_strong(armed, 0)) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
