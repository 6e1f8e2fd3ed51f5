#pragma once

#include <cstdint>

#include "cli/text_output.h"
#include "engine/pass.h"

namespace vantelo::cli {

// Writes where the clicks are, line by line as the pass finds them:
// - a tab-separated list with a header line: sample index (both channels
//   counted), frame, channel (L or R), time in seconds, the value before the
//   repair and, for a removal, the value after it;
// - a label track as audio editors import it: start, end (the same instant)
//   and a text such as "L 15622" (channel and frame) per click.
// Times are frame / sample rate with six decimals, in the C locale; a file
// that states a rate of 0 leaves the list's time empty and gives labels 0.
class ClickListWriter final : public ClickObserver {
public:
  // Either output may be null. The list's header line is written at once.
  ClickListWriter(TextOutput* list, TextOutput* labels, bool withRepairedValue);

  void passStarted(std::uint32_t sampleRate) override;
  void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) override;

private:
  char* putTime(char* p, std::int64_t frame) const;

  TextOutput* list_;
  TextOutput* labels_;
  bool withRepairedValue_;
  std::uint32_t sampleRate_ = 0;
};

}  // namespace vantelo::cli
