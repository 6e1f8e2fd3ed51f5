#include "cli/console.h"

#include <cerrno>
#include <unistd.h>

#include "engine/percent_text.h"

namespace vantelo::cli {
namespace {
constexpr int kBarWidth = 30;
}

ConsoleReporter::ConsoleReporter(const Options& options, Streams streams)
    : options_(options), streams_(std::move(streams)), separator_(localeDecimalSeparator()) {
  if (options_.trace) streams_.progressBar = false;
}

ConsoleReporter::~ConsoleReporter() { clearBar(); }

void ConsoleReporter::trace(const std::string& line) {
  std::fputs(line.c_str(), streams_.out);
  std::fputc('\n', streams_.out);
  std::fflush(streams_.out);
}

void ConsoleReporter::setMode(PassMode mode) {
  count_ = 0;
  if (options_.trace) trace(mode == PassMode::Detect ? "mode detect" : "mode remove");
}

void ConsoleReporter::setRange(std::int32_t total) {
  // The bar keeps its maximum for an empty file, as the window's bar does.
  if (total != 0) barMaximum_ = total;
  if (options_.trace) trace("range " + std::to_string(total));
}

void ConsoleReporter::setPosition(std::int32_t position) {
  if (options_.trace) trace("position " + std::to_string(position) + " " + percentText(position, barMaximum_, separator_));
  if (streams_.progressBar) drawBar(position);
}

void ConsoleReporter::setCount(std::int32_t count) {
  count_ = count;
  if (options_.trace) trace("count " + std::to_string(count));
}

void ConsoleReporter::drawBar(std::int32_t position) {
  const double fraction = barMaximum_ > 0 ? static_cast<double>(position) / barMaximum_ : 0.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::fprintf(streams_.err, "\r[%s] %7s  %d", bar.c_str(), percentText(position, barMaximum_, separator_).c_str(),
               count_);
  std::fflush(streams_.err);
  barShown_ = true;
}

void ConsoleReporter::clearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", streams_.err);
  std::fflush(streams_.err);
  barShown_ = false;
}

Answer ConsoleReporter::messageBox(const std::string& text, Buttons buttons) {
  clearBar();
  if (buttons == Buttons::Ok) {
    std::fprintf(streams_.err, "%s\n", text.c_str());
    std::fflush(streams_.err);
    if (options_.trace) trace("message " + text);
    return Answer::Ok;
  }
  Answer answer = Answer::No;
  switch (options_.overwrite) {
    case OverwritePolicy::Yes:
      answer = Answer::Yes;
      break;
    case OverwritePolicy::No:
      answer = Answer::No;
      break;
    case OverwritePolicy::Ask:
      // Nothing is overwritten without a yes: no terminal means No.
      answer = streams_.askTerminal ? streams_.askTerminal(text) : Answer::No;
      break;
  }
  if (!streams_.askTerminal || options_.overwrite != OverwritePolicy::Ask) {
    std::fprintf(streams_.err, "%s %s\n", text.c_str(), answer == Answer::Yes ? "y" : "n");
    std::fflush(streams_.err);
  }
  if (options_.trace) trace("question " + text + (answer == Answer::Yes ? " yes" : " no"));
  return answer;
}

Answer askOnTerminal(const std::string& question, std::FILE* err) {
  std::fprintf(err, "%s [y/N] ", question.c_str());
  std::fflush(err);
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n <= 0) {
      // End of input, or Ctrl-C (the handler does not restart reads).
      std::fputc('\n', err);
      return Answer::No;
    }
    if (c == '\n') break;
    line += c;
  }
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES" ? Answer::Yes : Answer::No;
}

}  // namespace vantelo::cli
