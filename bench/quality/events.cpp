/*
 * Saves damage events as tab-separated text and loads them back. Bands and shapes are written by
 * name and return to indices through the same name tables, so both directions depend on the order
 * of those tables. Failures are reported by a false return with a message in error.
 */
#include "bench/quality/events.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vantelo::quality {
namespace {

std::string channelText(unsigned channels) {
  return channels == (kLeft | kRight) ? "LR" : channels == kLeft ? "L" : "R";
}

template <typename Names>
int indexOf(const Names& names, std::string_view text) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<int>(i);
  return -1;
}

}  // namespace

// The first band holding the width wins: 9 is past 2-8 and gives index 2, while 0 and 201 give -1.
int bandOfWidth(int width) {
  for (int b = 0; b < kBands; ++b)
    if (width >= kBandLow[b] && width <= kBandHigh[b]) return b;
  return -1;
}

bool writeTruth(const std::string& path, const std::vector<Event>& events, std::string& error) {
  std::ofstream out(path);
  out << "# start\twidth\tchannels\tband\tshape\tamplitude\n";
  char amplitude[32];
  for (const Event& e : events) {
    std::snprintf(amplitude, sizeof amplitude, "%.5f", e.amplitude);
    out << e.start << '\t' << e.width << '\t' << channelText(e.channels) << '\t' << kBandNames[e.band] << '\t'
        << kShapeNames[static_cast<int>(e.shape)] << '\t' << amplitude << '\n';
  }
  // Pushes buffered text out first, so that a failed write shows in the stream state tested next.
  // A failed open ends up here too.
  out.flush();
  if (!out) error = path + ": cannot write";
  return static_cast<bool>(out);
}

// Events are appended to the vector, and those read before a bad line stay in it.
bool readTruth(const std::string& path, std::vector<Event>& events, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Event e;
    std::string channels, band, shape;
    fields >> e.start >> e.width >> channels >> band >> shape >> e.amplitude;
    e.channels = channels == "LR" ? (kLeft | kRight) : channels == "L" ? kLeft : channels == "R" ? kRight : 0;
    e.band = indexOf(kBandNames, band);
    const int shapeIndex = indexOf(kShapeNames, shape);
    // One test of the stream covers all six extractions. Width 12 labelled 2-8 is refused, since
    // index 1 differs from 2.
    if (!fields || e.start < 0 || e.channels == 0 || shapeIndex < 0 || e.band != bandOfWidth(e.width)) {
      error = path + ":" + std::to_string(number) + ": not an event line";
      return false;
    }
    e.shape = static_cast<Shape>(shapeIndex);
    events.push_back(e);
  }
  return true;
}

}  // namespace vantelo::quality
