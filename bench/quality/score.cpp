// Scores repairs for the quality benchmark. Usage:
//   vantelo-score SET PROFILE TOOL WALL_SECONDS CLEAN DAMAGED REPAIRED TRUTH
//       prints one tab-separated row of sums for the repair
//   vantelo-score --header     prints the rows' column names
//   vantelo-score --table ROWS.tsv...
//       prints a markdown table per profile and set from collected rows
//   vantelo-score --summary ROWS.tsv...
//       prints the same figures tab-separated, per file and for all files
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/quality/results.h"
#include "bench/quality/wav16.h"

using namespace vantelo::quality;

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "vantelo-score: %s\n", error.c_str());
  return 1;
}

int table(int count, char** paths, bool markdown) {
  std::vector<ResultRow> rows;
  for (int i = 0; i < count; ++i) {
    std::ifstream in(paths[i]);
    if (!in) return fail(std::string(paths[i]) + ": cannot open");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.empty() || line[0] == '#') continue;
      ResultRow row;
      if (!parseRow(line, row)) return fail(std::string(paths[i]) + ":" + std::to_string(number) + ": not a result row");
      rows.push_back(row);
    }
  }
  if (rows.empty()) return fail("no result rows");
  std::fputs((markdown ? markdownTables(rows) : summaryTable(rows)).c_str(), stdout);
  return 0;
}

std::string stem(std::string path) {
  path = path.substr(path.find_last_of('/') + 1);
  return path.size() > 4 && path.ends_with(".wav") ? path.substr(0, path.size() - 4) : path;
}

int score(char** argv) {
  ResultRow row;
  row.set = argv[0];
  row.profile = argv[1];
  row.tool = argv[2];
  row.file = stem(argv[4]);
  row.wallSeconds = std::atof(argv[3]);
  StereoWave clean, damaged, repaired;
  std::vector<Event> events;
  std::string error;
  if (!readStereoWave(argv[4], clean, error) || !readStereoWave(argv[5], damaged, error) ||
      !readStereoWave(argv[6], repaired, error) || !readTruth(argv[7], events, error) ||
      !scoreRepair(clean.samples, damaged.samples, repaired.samples, events, row.score, error))
    return fail(error);
  row.audioSeconds = static_cast<double>(clean.frames()) / clean.rate;
  std::printf("%s\n", formatRow(row).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--header" && argc == 2) return std::printf("%s\n", resultHeader().c_str()) < 0;
  if (first == "--table" && argc > 2) return table(argc - 2, argv + 2, true);
  if (first == "--summary" && argc > 2) return table(argc - 2, argv + 2, false);
  if (argc == 9 && !first.starts_with("--")) return score(argv + 1);
  std::fprintf(stderr,
               "usage: %s SET PROFILE TOOL WALL_SECONDS CLEAN DAMAGED REPAIRED TRUTH\n"
               "       %s --header\n       %s --table|--summary ROWS.tsv...\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
