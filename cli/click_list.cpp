#include "cli/click_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace vantelo::cli {
namespace {

// A frame number or a time: at most 20 characters, copied as 24.
constexpr std::size_t kPieceRoom = 24;
// A line is at most three numbers and two pieces with separators, and
// room for the last piece's whole fixed-size copy.
constexpr std::size_t kLineRoom = 160;

// "00" to "99": numbers are written two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Four digits of v (below 10000), zeros in front.
void putFour(char* p, std::uint32_t v) {
  std::memcpy(p, kDigitPairs + 2 * (v / 100), 2);
  std::memcpy(p + 2, kDigitPairs + 2 * (v % 100), 2);
}

// One to four digits of v (below 10000), no zeros in front.
char* putUpToFour(char* p, std::uint32_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) {
    std::memcpy(p, kDigitPairs + 2 * v, 2);
    return p + 2;
  }
  if (v < 1000) {
    *p = static_cast<char>('0' + v / 100);
    std::memcpy(p + 1, kDigitPairs + 2 * (v % 100), 2);
    return p + 3;
  }
  putFour(p, v);
  return p + 4;
}

// Writes v in decimal at p; returns the end. Split into groups of four
// digits whose pairs come from a table, on 32-bit arithmetic with no loop:
// a click list of millions of lines spends most of its time here.
char* putNumber(char* p, std::uint32_t v) {
  if (v < 10000) return putUpToFour(p, v);
  if (v < 100000000) {
    p = putUpToFour(p, v / 10000);
    putFour(p, v % 10000);
    return p + 4;
  }
  p = putUpToFour(p, v / 100000000);
  const std::uint32_t low = v % 100000000;
  putFour(p, low / 10000);
  putFour(p + 4, low % 10000);
  return p + 8;
}

char* putSample(char* p, std::int16_t value) {
  if (value < 0) *p++ = '-';
  return putNumber(p, static_cast<std::uint32_t>(value < 0 ? -static_cast<std::int32_t>(value) : value));
}

}  // namespace

ClickListWriter::ClickListWriter(TextOutput* list, TextOutput* labels, bool withRepairedValue, RepairMode repair)
    : list_(list), labels_(labels), withRepairedValue_(withRepairedValue), ring_(kBatches) {
  for (Batch& batch : ring_) batch.writer = this;
  filling().clicks.reserve(kBatch);
  if (!list_) return;
  if (repair == RepairMode::Wide) {
    list_->append("first_frame\tlast_frame\tchannel\tstart_time\tend_time\theight\n");
  } else {
    list_->append(withRepairedValue_ ? "sample\tframe\tchannel\ttime\tbefore\tafter\n"
                                     : "sample\tframe\tchannel\ttime\tbefore\n");
  }
}

ClickListWriter::~ClickListWriter() { finish(); }

void ClickListWriter::passStarted(std::uint32_t sampleRate) {
  finish();  // clicks of an earlier pass keep their own rate
  filling().sampleRate = sampleRate;
}

void ClickListWriter::clickFound(std::int32_t index, std::int16_t before, std::int16_t after) {
  Batch& batch = filling();
  batch.clicks.push_back({index, before, after});
  if (batch.clicks.size() == kBatch) handOver();
}

void ClickListWriter::regionFound(const WideRegion& region) {
  // The click's height: the largest change the repair made to a sample.
  std::int32_t height = 0;
  for (std::size_t i = 0; i < region.before.size() && i < region.after.size(); ++i) {
    height = std::max(height, std::abs(std::int32_t{region.before[i]} - std::int32_t{region.after[i]}));
  }
  Batch& batch = filling();
  batch.regions.push_back({region.start, region.end, height, region.channel});
  if (batch.regions.size() == kBatch) handOver();
}

void ClickListWriter::handOver() {
  if (!threadTried_) {
    threadTried_ = true;
    try {
      thread_.emplace();
    } catch (const std::system_error&) {
      // No thread: the pass writes its batches itself.
    }
  }
  Batch& full = filling();
  if (!thread_) {
    write(full);
    full.clicks.clear();
    full.regions.clear();
    return;
  }
  const std::uint32_t sampleRate = full.sampleRate;
  full.ticket = thread_->submit(&writeTask, &full, true);
  ++filled_;
  // The next batch to fill must have been written.
  Batch& next = filling();
  collect(next);
  next.clicks.clear();
  next.regions.clear();
  next.clicks.reserve(kBatch);
  next.sampleRate = sampleRate;
}

void ClickListWriter::writeTask(void* batch) {
  const auto& b = *static_cast<const Batch*>(batch);
  b.writer->write(b);
}

void ClickListWriter::collect(Batch& batch) {
  if (batch.ticket == 0) return;
  const std::exception_ptr raised = thread_->wait(std::exchange(batch.ticket, 0));
  if (raised) std::rethrow_exception(raised);
}

// The batches on the thread go out first, in the order they were handed
// over, then the one being filled.
void ClickListWriter::finish() {
  for (std::size_t b = 1; b < kBatches; ++b) collect(ring_[(filled_ + b) % kBatches]);
  write(filling());
  filling().clicks.clear();
  filling().regions.clear();
}

// Seconds with six decimals, rounded to the nearest microsecond, formed on
// integers so that no locale and no floating point can change a digit.
char* ClickListWriter::putTime(char* p, std::int64_t frame, const Divisor& twiceRate) {
  const std::int64_t micros =
      twiceRate.value == 0 ? 0 : static_cast<std::int64_t>(twiceRate.divide(static_cast<std::uint64_t>(frame) * 2000000 + twiceRate.value / 2));
  p = putNumber(p, static_cast<std::uint32_t>(micros / 1000000));
  *p++ = '.';
  const std::int64_t fraction = micros % 1000000;
  std::memcpy(p, kDigitPairs + 2 * (fraction / 10000), 2);
  std::memcpy(p + 2, kDigitPairs + 2 * (fraction / 100 % 100), 2);
  std::memcpy(p + 4, kDigitPairs + 2 * (fraction % 100), 2);
  return p + 6;
}

// Lines are made straight into the outputs' buffers; the pieces both lines
// share (frame, time) are made once and copied in fixed-size moves.
void ClickListWriter::write(const Batch& batch) {
  if (!batch.regions.empty()) writeRegions(batch);
  const Divisor twiceRate(2 * std::uint64_t{batch.sampleRate});
  for (const Click& click : batch.clicks) {
    const std::int64_t frame = click.index / 2;
    const char channel = click.index % 2 == 0 ? 'L' : 'R';
    char frameText[kPieceRoom + 24];
    const auto frameLength = static_cast<std::size_t>(putNumber(frameText, static_cast<std::uint32_t>(frame)) - frameText);
    char timeText[kPieceRoom + 24];
    const auto timeLength = static_cast<std::size_t>(putTime(timeText, frame, twiceRate) - timeText);
    if (list_) {
      char* p = putNumber(list_->room(kLineRoom), static_cast<std::uint32_t>(click.index));
      *p++ = '\t';
      std::memcpy(p, frameText, kPieceRoom);
      p += frameLength;
      *p++ = '\t';
      *p++ = channel;
      *p++ = '\t';
      if (batch.sampleRate != 0) {
        std::memcpy(p, timeText, kPieceRoom);
        p += timeLength;
      }
      *p++ = '\t';
      p = putSample(p, click.before);
      if (withRepairedValue_) {
        *p++ = '\t';
        p = putSample(p, click.after);
      }
      *p++ = '\n';
      list_->commit(p);
    }
    if (labels_) {
      char* p = labels_->room(kLineRoom);
      std::memcpy(p, timeText, kPieceRoom);
      p += timeLength;
      *p++ = '\t';
      std::memcpy(p, timeText, kPieceRoom);
      p += timeLength;
      *p++ = '\t';
      *p++ = channel;
      *p++ = ' ';
      std::memcpy(p, frameText, kPieceRoom);
      p += frameLength;
      *p++ = '\n';
      labels_->commit(p);
    }
  }
}

}  // namespace vantelo::cli

namespace vantelo::cli {

// A few regions per second of music at most: plain formatting will do.
void ClickListWriter::writeRegions(const Batch& batch) {
  const Divisor twiceRate(2 * std::uint64_t{batch.sampleRate});
  for (const Region& r : batch.regions) {
    const char channel = r.channel == 0 ? 'L' : 'R';
    char startTime[kPieceRoom + 24];
    char endTime[kPieceRoom + 24];
    const std::string start(startTime, putTime(startTime, r.start, twiceRate));
    const std::string end(endTime, putTime(endTime, r.end, twiceRate));
    const std::string frames = std::to_string(r.start) + '\t' + std::to_string(r.end - 1);
    if (list_) {
      std::string line = frames + '\t' + channel + '\t';
      if (batch.sampleRate != 0) line += start;
      line += '\t';
      if (batch.sampleRate != 0) line += end;
      line += '\t' + std::to_string(r.height) + '\n';
      list_->append(line);
    }
    if (labels_) {
      labels_->append(start + '\t' + end + '\t' + channel + ' ' + std::to_string(r.start) + '-' +
                      std::to_string(r.end - 1) + '\n');
    }
  }
}

}  // namespace vantelo::cli
