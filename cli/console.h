#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/options.h"
#include "engine/pass.h"
#include "platform/message_box.h"

namespace vantelo::cli {

// The console's side of a pass: messages on standard error, the overwrite
// question answered by policy or at the terminal, a progress bar on a
// terminal, or, with --trace, one line per report on standard output.
class ConsoleReporter final : public ProgressSink, public Messenger {
public:
  struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progressBar = false;  // standard error is a terminal
    // Asks the question at the terminal; empty when standard input is not one.
    std::function<Answer(const std::string&)> askTerminal;
  };

  ConsoleReporter(const Options& options, Streams streams);
  ~ConsoleReporter() override;

  void setMode(PassMode mode) override;
  void setRange(std::int32_t total) override;
  void setPosition(std::int32_t position) override;
  void setCount(std::int32_t count) override;
  Answer messageBox(const std::string& text, Buttons buttons) override;

  // Clears the progress bar, if one is drawn.
  void clearBar();

private:
  void trace(const std::string& line);
  void drawBar(std::int32_t position);

  const Options& options_;
  Streams streams_;
  std::string separator_;
  std::int32_t barMaximum_ = 100;
  std::int32_t count_ = 0;
  bool barShown_ = false;
};

// Reads the answer to a Yes/No question from the terminal: "y" or "yes" is
// Yes, anything else (an empty line, end of input, an interrupt) is No.
[[nodiscard]] Answer askOnTerminal(const std::string& question, std::FILE* err);

}  // namespace vantelo::cli
