#pragma once

#include <cstddef>

namespace vantelo::test {

// Makes the next allocation of at least bytes bytes by operator new throw
// std::bad_alloc, as a machine out of memory would, and only that one.
void failNextAllocationOfAtLeast(std::size_t bytes);

// The same, for an allocation made on any thread but the caller's: the
// pass's worker, when the caller runs the pass.
void failNextAllocationOffThisThreadOfAtLeast(std::size_t bytes);

// Whether the armed failure has not happened yet.
[[nodiscard]] bool allocationFailureArmed();

}  // namespace vantelo::test
