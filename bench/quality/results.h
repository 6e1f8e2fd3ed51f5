// The rows the quality benchmark's runner collects (one per repaired file,
// tab-separated, so that other tools can read them too) and the markdown
// tables made from them.
#pragma once

#include <string>
#include <vector>

#include "bench/quality/scoring.h"

namespace vantelo::quality {

struct ResultRow {
  std::string set, profile, tool, file;
  double audioSeconds = 0, wallSeconds = 0;
  FileScore score;
  double damagedSnr() const { return decibels(score.cleanEnergy, score.damagedError); }
  double repairedSnr() const { return decibels(score.cleanEnergy, score.repairedError); }
  // The repair made this file worse than the damaged input, as a whole.
  bool worse() const { return repairedSnr() < damagedSnr() - 0.005; }
};

// The column names, as a comment line.
std::string resultHeader();
std::string formatRow(const ResultRow& row);
[[nodiscard]] bool parseRow(const std::string& line, ResultRow& row);

// The peer whose speed each tool's is compared with, timed in the same run.
inline constexpr const char* kSpeedPeer = "adeclick m=s";

// One table per profile and set, a line per tool in the order they first
// appear, headed by the damaged input itself.
std::string markdownTables(const std::vector<ResultRow>& rows);

// The same figures as tab-separated lines, for other programs: per file,
// then "all" for each profile, set and tool.
std::string summaryTable(const std::vector<ResultRow>& rows);

}  // namespace vantelo::quality
