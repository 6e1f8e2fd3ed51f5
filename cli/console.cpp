#include "cli/console.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <unistd.h>
#include <vector>

#include "cli/quoted_name.h"
#include "engine/percent_text.h"
#include "wave/messages.h"

namespace vantelo::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr const char* kProgram = "vantelo-cli";

}  // namespace

std::string fitToColumns(const std::string& name, int columns) {
  struct Piece {
    std::string text;
    int width;
  };
  std::vector<Piece> pieces;
  int total = 0;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < name.size();) {
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, name.data() + i, name.size() - i, &state);
    int width = 1;
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      // A byte that is no character of the locale takes a column of its own.
      n = 1;
      state = {};
    } else {
      width = ::wcwidth(wc);
    }
    // A control character would break the line: it shows as "?".
    std::string text = width < 0 ? std::string("?") : name.substr(i, n);
    if (width < 0) width = 1;
    pieces.push_back({std::move(text), width});
    total += width;
    i += n;
  }
  std::string out;
  if (total <= columns) {
    for (const Piece& p : pieces) out += p.text;
    return out;
  }
  if (columns < 4) return out;
  // "..." and as much of the end as fits: the file's own name is at the end.
  int used = 3;
  std::size_t first = pieces.size();
  while (first > 0 && used + pieces[first - 1].width <= columns) used += pieces[--first].width;
  out = "...";
  for (std::size_t i = first; i < pieces.size(); ++i) out += pieces[i].text;
  return out;
}

ConsoleReporter::ConsoleReporter(const Options& options, Streams streams)
    : options_(options), streams_(std::move(streams)), separator_(localeDecimalSeparator()) {
  if (options_.trace || options_.quiet) streams_.progressBar = false;
}

ConsoleReporter::~ConsoleReporter() { clearBar(); }

std::string ConsoleReporter::prefixed(const std::string& path, const std::string& text) const {
  return std::string(kProgram) + ": " + (path.empty() ? "" : quotedName(path) + ": ") + text;
}

void ConsoleReporter::beginFile(const std::string& path) {
  heard_ = PassHeard{};
  finishedPath_.reset();
  barName_ = path;
  currentPath_ = path;
}

void ConsoleReporter::writeOut(const std::string& text) {
  if (outError_ != 0) return;
  errno = 0;
  if (std::fputs(text.c_str(), streams_.out) == EOF || std::fflush(streams_.out) == EOF) {
    outError_ = errno != 0 ? errno : EIO;
  }
}

void ConsoleReporter::trace(const std::string& line) { writeOut(line + "\n"); }

void ConsoleReporter::printResult(const std::string& line) {
  if (standardOutputCarriesData(options_)) {
    clearBar();
    std::fputs(line.c_str(), streams_.err);
    std::fflush(streams_.err);
  } else {
    writeOut(line);
  }
}

void ConsoleReporter::setMode(PassMode mode) {
  heard_.count = 0;
  if (options_.trace) trace(mode == PassMode::Detect ? "mode detect" : "mode remove");
}

void ConsoleReporter::setRange(std::int32_t total) {
  heard_.streaming = true;
  heard_.samples = total;
  // The bar keeps its maximum for an empty file, as the window's bar does.
  if (total != 0) barMaximum_ = total;
  if (options_.trace) trace("range " + std::to_string(total));
}

void ConsoleReporter::setPosition(std::int32_t position) {
  if (options_.trace) trace("position " + std::to_string(position) + " " + percentText(position, barMaximum_, separator_));
  if (streams_.progressBar) drawBar(position);
}

void ConsoleReporter::setCount(std::int32_t count) {
  heard_.count = count;
  if (options_.trace) trace("count " + std::to_string(count));
}

void ConsoleReporter::drawBar(std::int32_t position) {
  const double fraction = barMaximum_ > 0 ? static_cast<double>(position) / barMaximum_ : 0.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  const std::string figures = "] " + percentText(position, barMaximum_, separator_) + "  " + std::to_string(heard_.count);
  // The name takes what the bar and the figures leave of the line, less
  // one column so that the line never wraps.
  const int room = streams_.columns - 1 - 2 - kBarWidth - static_cast<int>(figures.size()) - 1;
  const std::string name = fitToColumns(barName_, room);
  std::fprintf(streams_.err, "\r%s%s[%s%s\033[K", name.c_str(), name.empty() ? "" : " ", bar.c_str(), figures.c_str());
  std::fflush(streams_.err);
  barShown_ = true;
}

void ConsoleReporter::clearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", streams_.err);
  std::fflush(streams_.err);
  barShown_ = false;
}

void ConsoleReporter::tell(const std::string& path, const std::string& text, const std::string& reason) {
  clearBar();
  heard_.lastMessage = text;
  // The system's reason for a failure stays with the pass through the
  // messages that follow it (a refusal after a failed open).
  if (!reason.empty()) heard_.lastReason = reason;
  const std::string line = prefixed(path, reason.empty() ? text : text + " (" + reason + ")");
  std::fprintf(streams_.err, "%s\n", line.c_str());
  std::fflush(streams_.err);
}

void ConsoleReporter::endMessage(const std::string& path, const std::string& text) {
  if (options_.quiet) {
    heard_.lastMessage = text;
  } else {
    tell(path, text, "");
  }
}

void ConsoleReporter::endPass(PassOutcome outcome) {
  if (!finishedPath_) return;
  const std::string path = *finishedPath_;
  finishedPath_.reset();
  if (options_.quiet) return;
  const std::string saved = heard_.lastMessage;
  tell(path, outcome == PassOutcome::Stopped ? "stopped before its end" : text::kFinished, "");
  heard_.lastMessage = saved;  // the pass's own message, for the JSON line
}

void ConsoleReporter::note(const std::string& path, const std::string& line) {
  clearBar();
  std::fprintf(streams_.err, "%s\n", prefixed(path, line).c_str());
  std::fflush(streams_.err);
}

void ConsoleReporter::passMessage(const std::string& path, const std::string& text, const std::string& reason) {
  if (text == text::kFinished) {
    // The pass says this after a stop too: what the user reads waits for
    // the outcome (endPass).
    heard_.lastMessage = text;
    finishedPath_ = path;
  } else {
    tell(path, text, reason);
  }
  if (options_.trace) trace("message " + text);
}

Answer ConsoleReporter::messageBox(const std::string& text, Buttons buttons) {
  return fileMessageBox(currentPath_, 0, text, buttons);
}

Answer ConsoleReporter::fileMessageBox(const std::string& path, int error, const std::string& text, Buttons buttons) {
  if (buttons == Buttons::Ok) {
    passMessage(path, text, error != 0 ? systemErrorText(error) : "");
    return Answer::Ok;
  }
  clearBar();
  heard_.lastMessage = text;
  const std::string question = prefixed(path, text);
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
      answer = streams_.askTerminal ? streams_.askTerminal(question) : Answer::No;
      break;
  }
  // An answer given on the command line was the user's own: telling it back
  // for every file would bury what matters in a long batch. Only the No that
  // stands in for a missing terminal is shown.
  if (!streams_.askTerminal && options_.overwrite == OverwritePolicy::Ask) {
    std::fprintf(streams_.err, "%s %s\n", question.c_str(), answer == Answer::Yes ? "y" : "n");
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
      // End of input, or a stop signal (its handler does not restart reads).
      std::fputc('\n', err);
      return Answer::No;
    }
    if (c == '\n') break;
    line += c;
  }
  return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES" ? Answer::Yes : Answer::No;
}

}  // namespace vantelo::cli
