#include "cli/click_list.h"

#include <charconv>

namespace vantelo::cli {
namespace {

// A line is at most three numbers of 11 characters, a time of 20 and a few
// separators.
constexpr std::size_t kLineRoom = 96;

char* putNumber(char* p, std::int64_t value) { return std::to_chars(p, p + 20, value).ptr; }

}  // namespace

ClickListWriter::ClickListWriter(TextOutput* list, TextOutput* labels, bool withRepairedValue)
    : list_(list), labels_(labels), withRepairedValue_(withRepairedValue) {
  if (list_) list_->append(withRepairedValue_ ? "sample\tframe\tchannel\ttime\tbefore\tafter\n"
                                              : "sample\tframe\tchannel\ttime\tbefore\n");
}

void ClickListWriter::passStarted(std::uint32_t sampleRate) { sampleRate_ = sampleRate; }

// Seconds with six decimals, rounded to the nearest microsecond, formed on
// integers so that no locale and no floating point can change a digit.
char* ClickListWriter::putTime(char* p, std::int64_t frame) const {
  const std::int64_t rate = sampleRate_;
  const std::int64_t micros = rate == 0 ? 0 : (frame * 2000000 + rate) / (2 * rate);
  p = putNumber(p, micros / 1000000);
  *p++ = '.';
  std::int64_t fraction = micros % 1000000;
  for (int digit = 5; digit >= 0; --digit) {
    p[digit] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return p + 6;
}

void ClickListWriter::clickFound(std::int32_t index, std::int16_t before, std::int16_t after) {
  const std::int64_t frame = index / 2;
  const char channel = index % 2 == 0 ? 'L' : 'R';
  char line[kLineRoom];
  if (list_) {
    char* p = putNumber(line, index);
    *p++ = '\t';
    p = putNumber(p, frame);
    *p++ = '\t';
    *p++ = channel;
    *p++ = '\t';
    if (sampleRate_ != 0) p = putTime(p, frame);
    *p++ = '\t';
    p = putNumber(p, before);
    if (withRepairedValue_) {
      *p++ = '\t';
      p = putNumber(p, after);
    }
    *p++ = '\n';
    list_->append(line, static_cast<std::size_t>(p - line));
  }
  if (labels_) {
    char* p = putTime(line, frame);
    const std::size_t timeLength = static_cast<std::size_t>(p - line);
    *p++ = '\t';
    p = std::copy(line, line + timeLength, p);
    *p++ = '\t';
    *p++ = channel;
    *p++ = ' ';
    p = putNumber(p, frame);
    *p++ = '\n';
    labels_->append(line, static_cast<std::size_t>(p - line));
  }
}

}  // namespace vantelo::cli
