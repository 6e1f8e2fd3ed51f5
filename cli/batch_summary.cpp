/*
 * Sorts outcome names into counters and sums clicks, then joins these totals with the caller's
 * file count and elapsed time into one line without a newline.
 */
#include "cli/batch_summary.h"

#include <charconv>

namespace vantelo::cli {

void BatchSummary::add(std::string_view outcome, std::int64_t clicks) {
  // Added before the outcome is looked at, so clicks of stopped or failed files count too.
  clicks_ += clicks;
  if (outcome == "completed") {
    ++completed_;
  } else if (outcome == "skipped") {
    ++skipped_;
  } else if (outcome == "refused" || outcome == "declined") {
    ++refused_;
  } else if (outcome == "busy") {
    ++busy_;
  } else if (outcome == "stopped") {
    ++stopped_;
  } else {
    // Any name not matched above lands here, so a new outcome needs its own branch.
    ++failed_;
  }
}

std::string BatchSummary::line(std::size_t files, double elapsedSeconds) const {
  // Seconds in the C locale, as in the JSON lines, whatever the locale.
  char seconds[32];
  // to_chars writes no terminating zero, so end marks where the text stops: 1.5 gives "1.500".
  const auto end = std::to_chars(seconds, seconds + sizeof seconds, elapsedSeconds, std::chars_format::fixed, 3).ptr;
  const auto n = [](std::int64_t value, const char* what) { return std::to_string(value) + " " + what; };
  return n(static_cast<std::int64_t>(files), "files") + ", " + n(completed_, "completed") + ", " + n(skipped_, "skipped") +
         ", " + n(refused_, "refused") + ", " + n(failed_, "failed") + ", " +
         n(busy_, "busy") + ", " + n(stopped_, "stopped") + ", " +
         n(clicks_, "clicks") + ", " + std::string(seconds, end) + " s";
}

}  // namespace vantelo::cli
