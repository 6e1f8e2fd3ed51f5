#include "cli/batch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <memory>
#include <optional>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include "cli/click_list.h"
#include "cli/json_line.h"
#include "cli/output_name.h"
#include "cli/process_setup.h"
#include "cli/stdin_copy.h"
#include "cli/text_output.h"
#include "engine/pass_worker.h"
#include "wave/messages.h"

namespace vantelo::cli {
namespace {

// Hands the clicks on to the lists, and keeps the sample rate for the JSON line.
class PassWatch final : public ClickObserver {
public:
  explicit PassWatch(ClickObserver* lists) : lists_(lists) {}
  void passStarted(std::uint32_t sampleRate) override {
    sampleRate_ = sampleRate;
    if (lists_) lists_->passStarted(sampleRate);
  }
  void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) override {
    if (lists_) lists_->clickFound(index, before, after);
  }
  [[nodiscard]] std::optional<std::uint32_t> sampleRate() const { return sampleRate_; }

private:
  ClickObserver* lists_;
  std::optional<std::uint32_t> sampleRate_;
};

// The click list and the label track of the one FILE they may be asked for.
struct Lists {
  std::unique_ptr<TextOutput> clicks;
  std::unique_ptr<TextOutput> labels;
  std::unique_ptr<ClickListWriter> writer;
  std::string clicksPath, labelsPath;
};

// What one FILE came to.
struct FileEnd {
  PassOutcome outcome = PassOutcome::Refused;
  std::int32_t count = 0;
  std::string reason;  // why the header was refused
};

const char* sensitivityName(Sensitivity s) {
  switch (s) {
    case Sensitivity::Low: return "low";
    case Sensitivity::Mid: return "mid";
    case Sensitivity::High: return "high";
  }
  return "mid";
}

// The outcome as scripts see it: the pass's own, with a declined overwrite
// told from a failed open, and a file that could not be opened counted as
// failed rather than refused.
const char* outcomeName(PassOutcome outcome, const PassHeard& heard) {
  switch (outcome) {
    case PassOutcome::Completed: return "completed";
    case PassOutcome::Stopped: return "stopped";
    case PassOutcome::Refused: return heard.openFailed ? "failed" : "refused";
    case PassOutcome::NotOpened: return heard.declined && !heard.openFailed ? "declined" : "failed";
    case PassOutcome::WriteFailed:
    case PassOutcome::ReadFailed: return "failed";
  }
  return "failed";
}

// A file of the pass that a list must never be written over.
struct Kept {
  std::string path;
  const char* role;  // "input" or "output"
};

// Opens one list (or standard output for "-"); false when it cannot be,
// with the user told why.
bool openList(const char* option, const std::string& path, const std::vector<Kept>& kept, ConsoleReporter& console,
              std::unique_ptr<TextOutput>& out) {
  if (path == kStandardStream) {
    out = standardOutputText();
    return true;
  }
  std::vector<std::string> keep;
  for (const Kept& k : kept) keep.push_back(k.path);
  int error = 0;
  std::string conflict;
  out = openTextOutput(path, keep, &error, &conflict);
  if (out) return true;
  if (!conflict.empty()) {
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.path == conflict; });
    console.tell(path, std::string(option) + " names the " + it->role + " itself; left as it is", "");
  } else {
    console.tell(path, text::kOpenFailed, systemErrorText(error));
  }
  return false;
}

// A pass that must never end the program: whatever comes out of it (the
// pass turns its own errors into its failures; this is the last guard, for
// errors of the console's own) is told as the failure nearest to where it
// came from (a write failure while the output was being written, a read
// failure otherwise), and the batch goes on. The pass has closed its files
// on the way out.
PassResult runGuarded(const PassRunner& runner, const PassRequest& request, const std::function<bool()>& stop,
                      ConsoleReporter& console) {
  std::string what;
  try {
    return runner(request, stop, console, console);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  const bool writing = request.mode == PassMode::Remove && console.heard().streaming;
  console.passMessage(writing ? request.outputPath : request.inputPath, writing ? text::kWriteFailed : text::kReadFailed,
                      what);
  return {writing ? PassOutcome::WriteFailed : PassOutcome::ReadFailed, console.heard().count};
}

// Copies standard input for a FILE of "-"; false when that failed, with the
// user told why.
bool copyStandardInput(StdinCopy& copy, ConsoleReporter& console, FileEnd& end) {
  switch (copy.copy(STDIN_FILENO)) {
    case StdinCopy::Result::Copied:
      console.showPathAs(copy.path(), kStandardStream);
      return true;
    case StdinCopy::Result::Stopped:
      end.outcome = PassOutcome::Stopped;
      return false;
    case StdinCopy::Result::CreateFailed:
      console.tell(copy.path(), text::kOpenFailed, systemErrorText(copy.error()));
      break;
    case StdinCopy::Result::ReadFailed:
      console.tell(kStandardStream, text::kReadFailed, systemErrorText(copy.error()));
      break;
    case StdinCopy::Result::WriteFailed:
      console.tell(copy.path(), text::kWriteFailed, systemErrorText(copy.error()));
      break;
  }
  end.outcome = PassOutcome::ReadFailed;
  return false;
}

std::string jsonLine(const Options& options, const std::string& file, const std::optional<std::string>& output,
                     const FileEnd& end, const PassHeard& heard, std::optional<std::uint32_t> sampleRate,
                     double elapsed) {
  std::optional<std::string> reason;
  if (!end.reason.empty()) {
    reason = end.reason;
  } else if (!heard.lastReason.empty()) {
    reason = heard.lastReason;
  }
  std::optional<std::int64_t> samples;
  std::optional<double> duration;
  if (heard.streaming) {
    samples = heard.samples;
    if (sampleRate && *sampleRate > 0) duration = static_cast<double>(heard.samples / 2) / *sampleRate;
  }
  std::optional<std::int64_t> rate;
  if (sampleRate) rate = *sampleRate;
  return JsonLine()
      .text("path", file)
      .textOrNull("output", output)
      .text("mode", options.mode == PassMode::Detect ? "detect" : "remove")
      .text("sensitivity", sensitivityName(options.sensitivity))
      .text("outcome", outcomeName(end.outcome, heard))
      .textOrNull("message", heard.lastMessage.empty() ? std::nullopt : std::optional<std::string>(heard.lastMessage))
      .textOrNull("reason", reason)
      .number("clicks", std::int64_t{end.count})
      .number("samples", samples)
      .number("sample_rate", rate)
      .number("duration", duration, 6)
      .number("elapsed", std::optional<double>(elapsed), 3)
      .line();
}

// Whether whoever read standard output has gone: the write end of a pipe
// without readers reports an error.
bool standardOutputClosed() {
  pollfd out{STDOUT_FILENO, 0, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

}  // namespace

int runBatch(const Options& options, ConsoleReporter& console, const PassRunner& runner) {
  if (std::count(options.files.begin(), options.files.end(), kStandardStream) > 0 && ::isatty(STDIN_FILENO) == 1) {
    console.tell(kStandardStream, "standard input is a terminal: pipe a wave file into it", "");
    return kExitUsage;
  }
  const bool outputToStdout = options.output == kStandardStream;
  if (outputToStdout && ::isatty(STDOUT_FILENO) == 1) {
    console.tell(kStandardStream, "standard output is a terminal: redirect it or pipe it on", "");
    return kExitUsage;
  }
  // One worker reads ahead or writes behind for every pass of the batch;
  // without a thread to be had, each pass does its own file work.
  std::optional<PassWorker> worker;
  try {
    worker.emplace();
  } catch (const std::system_error&) {
  }
  const PassRunner run = runner ? runner : [&](const PassRequest& request, const std::function<bool()>& stop,
                                               ProgressSink& sink, Messenger& messenger) {
    return runPass(request, stop, sink, messenger, worker ? &*worker : nullptr);
  };

  // The lists are opened before any pass, and never over its files.
  Lists lists;
  if (options.clicks || options.labels) {
    const std::string& file = options.files.front();
    std::vector<Kept> kept;
    if (file != kStandardStream) kept.push_back({file, "input"});
    if (options.mode == PassMode::Remove && options.output != kStandardStream) {
      kept.push_back({options.output ? *options.output : outputBesideInput(file), "output"});
    }
    if (options.clicks && !openList("--clicks", *options.clicks, kept, console, lists.clicks)) return kExitFailed;
    if (options.labels && !openList("--labels", *options.labels, kept, console, lists.labels)) return kExitFailed;
    lists.clicksPath = options.clicks.value_or("");
    lists.labelsPath = options.labels.value_or("");
    lists.writer = std::make_unique<ClickListWriter>(lists.clicks.get(), lists.labels.get(),
                                                     options.mode == PassMode::Remove);
  }
  // A closed standard output ends the pass as a stop request does.
  const auto standardOutputError = [&] {
    if (const int e = console.standardOutputError()) return e;
    if (lists.clicksPath == kStandardStream && lists.clicks->error()) return lists.clicks->error();
    if (lists.labelsPath == kStandardStream && lists.labels->error()) return lists.labels->error();
    return 0;
  };
  const std::function<bool()> stop = [&] { return stopSignal() != 0 || standardOutputError() != 0; };

  int status = kExitOk;
  for (const std::string& file : options.files) {
    const auto started = std::chrono::steady_clock::now();
    PassRequest request;
    request.mode = options.mode;
    request.inputPath = file;
    request.sensitivity = options.sensitivity;
    request.layout = options.anyLayout ? HeaderLayout::AnyChunks : HeaderLayout::Searched;
    std::optional<std::string> shownOutput;
    if (options.mode == PassMode::Remove) {
      request.outputPath = options.output ? *options.output : outputBesideInput(file);
      // Standard output takes the file as it is made: no question, no
      // exclusive open, and the sizes of the whole pass in its header.
      if (outputToStdout) request.outputStream = STDOUT_FILENO;
      shownOutput = request.outputPath;
    }
    PassWatch watch(lists.writer.get());
    request.clicks = &watch;

    console.beginFile(file);
    FileEnd end;
    StdinCopy copy;
    const bool fromStdin = file == kStandardStream;
    if (!fromStdin || copyStandardInput(copy, console, end)) {
      if (fromStdin) request.inputPath = copy.path();
      const PassResult result = runGuarded(run, request, stop, console);
      end = {result.outcome, result.count, result.reason};
    }
    // Every click of the pass goes into the lists before its result shows.
    if (lists.writer) lists.writer->finish();
    console.clearBar();
    const PassHeard& heard = console.heard();
    if (!end.reason.empty()) console.note(file, end.reason);
    if (end.outcome != PassOutcome::Completed) status = kExitFailed;

    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.json) {
      console.printResult(jsonLine(options, file, shownOutput, end, heard, watch.sampleRate(), elapsed));
    } else if (!options.trace && end.outcome == PassOutcome::Completed) {
      console.printResult(std::to_string(end.count) + "\t" + file + "\n");
    }
    if (const int signal = stopSignal()) return kExitSignalBase + signal;
    if (standardOutputError() != 0) break;
    if (outputToStdout && end.outcome == PassOutcome::WriteFailed && standardOutputClosed()) {
      return kExitSignalBase + SIGPIPE;
    }
  }

  // What the lists could not take is a failure of the call, not of a pass.
  for (auto [out, path] : {std::pair{lists.clicks.get(), lists.clicksPath}, std::pair{lists.labels.get(), lists.labelsPath}}) {
    if (out && !out->flush() && path != kStandardStream) {
      console.tell(path, text::kWriteFailed, systemErrorText(out->error()));
      status = kExitFailed;
    }
  }
  if (const int e = standardOutputError()) {
    if (e == EPIPE) return kExitSignalBase + SIGPIPE;
    console.tell("", "standard output: " + systemErrorText(e), "");
    return kExitFailed;
  }
  return status;
}

}  // namespace vantelo::cli
