#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "cli/options.h"
#include "engine/pass.h"
#include "platform/error_text.h"
#include "platform/message_box.h"

namespace vantelo::cli {

// What the console heard from one pass, for the JSON line, the progress bar
// and a pass that ended by an error instead of a result.
struct PassHeard {
  bool streaming = false;    // the files were open and the samples under way
  std::int32_t samples = 0;  // the sample count, once streaming
  std::int32_t count = 0;    // the last click count reported
  std::string lastMessage;   // the text of the last message or question
  std::string lastReason;    // the system's reason given with a failure; empty when none
};

// The console's side of a pass: messages on standard error in the form
// "vantelo-cli: PATH: MESSAGE" (with the system's reason after a failed open
// or read), the overwrite question about the output answered by policy or at
// the terminal, a progress bar naming the file on a terminal, or, with
// --trace, one line per report on standard output.
class ConsoleReporter final : public ProgressSink, public Messenger {
public:
  struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progressBar = false;  // standard error is a terminal
    int columns = 80;          // its width
    // Asks the question at the terminal; empty when standard input is not one.
    std::function<Answer(const std::string&)> askTerminal;
  };

  ConsoleReporter(const Options& options, Streams streams);
  ~ConsoleReporter() override;

  // A pass over path begins: the bar names it, and what was heard is cleared.
  void beginFile(const std::string& path);
  [[nodiscard]] const PassHeard& heard() const { return heard_; }

  void setMode(PassMode mode) override;
  void setRange(std::int32_t total) override;
  void setPosition(std::int32_t position) override;
  void setCount(std::int32_t count) override;
  Answer messageBox(const std::string& text, Buttons buttons) override;
  Answer fileMessageBox(const std::string& path, int error, const std::string& text, Buttons buttons) override;

  // A message that did not come from the pass: "vantelo-cli: PATH: TEXT
  // (REASON)", recorded as the last one heard.
  void tell(const std::string& path, const std::string& text, const std::string& reason);
  // A message told as the pass's own (it shows in the trace too): what
  // fileMessageBox shows, with the reason given as text.
  void passMessage(const std::string& path, const std::string& text, const std::string& reason);
  // Tells the end message of the pass that ended with outcome: the pass
  // says "終了しました。" (finished) after a stop as well, which the command
  // line must not repeat for a stopped pass.
  void endPass(PassOutcome outcome);
  // The message that ends a file that needed no pass, left out with -q as
  // the pass's end message is, and recorded as the last one heard.
  void endMessage(const std::string& path, const std::string& text);
  // One more line about a file, such as why its header was refused.
  void note(const std::string& path, const std::string& line);

  // A line of the program's own output (the count or the JSON object) on
  // standard output, or on standard error when standard output carries data.
  void printResult(const std::string& line);
  // The error number of the first failed write to standard output; 0 while
  // none has failed. EPIPE when whoever read it has gone.
  [[nodiscard]] int standardOutputError() const { return outError_; }

  // Clears the progress bar, if one is drawn.
  void clearBar();

private:
  void trace(const std::string& line);
  void writeOut(const std::string& line);
  void drawBar(std::int32_t position);
  std::string prefixed(const std::string& path, const std::string& text) const;

  const Options& options_;
  Streams streams_;
  std::string separator_;
  std::string barName_;
  std::string currentPath_;
  std::int32_t barMaximum_ = 100;
  bool barShown_ = false;
  int outError_ = 0;
  PassHeard heard_;
  std::optional<std::string> finishedPath_;  // the pass said it finished, not told yet
};

// Reads the answer to a Yes/No question from the terminal: "y" or "yes" is
// Yes, anything else (an empty line, end of input, an interrupt) is No.
[[nodiscard]] Answer askOnTerminal(const std::string& question, std::FILE* err);

// name shortened from the left ("…" and its end) to fit columns columns of
// the terminal, counting wide characters as two.
[[nodiscard]] std::string fitToColumns(const std::string& name, int columns);

}  // namespace vantelo::cli
