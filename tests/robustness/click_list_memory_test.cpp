// The click list's writer out of memory on its own thread.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <new>

#include "cli/click_list.h"
#include "engine/wide_repair.h"
#include "failing_allocation.h"
#include "support/temp_dir.h"

namespace vantelo {
namespace {

TEST(ClickListWriterOutOfMemory, AnErrorOnTheWritersThreadReachesThePassThatWaits) {
  // A wide repair's lines are made of strings. Out of memory while the
  // writer's thread writes a batch must come back to the pass's thread,
  // which tells it as any error of the pass's own; on the writer's thread
  // it would end the program.
  test::TempDir dir;
  cli::TextOutput list(::open(dir.file("c.tsv").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), true);
  cli::ClickListWriter writer(&list, nullptr, false, RepairMode::Wide);
  writer.passStarted(44100);
  WideRegion region;
  region.start = 123456789;
  region.end = region.start + 120;
  region.before.assign(120, 1000);
  region.after.assign(120, 0);
  test::failNextAllocationOffThisThreadOfAtLeast(1);
  // The last one fills the first batch, which goes to the thread.
  for (std::size_t n = 0; n < cli::ClickListWriter::kBatch; ++n) writer.regionFound(region);
  EXPECT_THROW(writer.finish(), std::bad_alloc);
  EXPECT_FALSE(test::allocationFailureArmed());
}

}  // namespace
}  // namespace vantelo
