#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantelo::cli {

// The tally of a call over many files, for the one line that ends it: a
// script or a user scrolling back through a long batch sees at once whether
// anything needs a second look.
class BatchSummary {
public:
  // One file ended with outcome (the name scripts see in the JSON lines)
  // after finding clicks clicks.
  void add(std::string_view outcome, std::int64_t clicks);

  // "N files, N completed, N skipped, N refused, N failed, N busy, N
  // stopped, N clicks, S.sss s"; files counts every FILE given, those a stop left
  // unstarted included, and a declined overwrite counts as refused.
  [[nodiscard]] std::string line(std::size_t files, double elapsedSeconds) const;

private:
  std::int64_t completed_ = 0, skipped_ = 0, refused_ = 0, failed_ = 0, busy_ = 0, stopped_ = 0;
  std::int64_t clicks_ = 0;
};

}  // namespace vantelo::cli
