#include "cli/batch.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include "cli/batch_summary.h"
#include "cli/click_list.h"
#include "cli/file_identity.h"
#include "cli/done_output.h"
#include "cli/json_line.h"
#include "cli/output_name.h"
#include "cli/quoted_name.h"
#include "cli/same_file.h"
#include "cli/process_setup.h"
#include "cli/stdin_copy.h"
#include "cli/text_output.h"
#include "engine/pass_worker.h"
#include "platform/file.h"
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
  void regionFound(const WideRegion& region) override {
    if (lists_) lists_->regionFound(region);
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
  // Declared after the lists it writes to, so that it (and its thread) is
  // gone before they are: keep it last.
  std::unique_ptr<ClickListWriter> writer;
  std::string clicksPath, labelsPath;
};

// What one FILE came to.
struct FileEnd {
  PassOutcome outcome = PassOutcome::Refused;
  std::int32_t count = 0;
  std::string reason;  // why the header was refused
  int error = 0;       // the error number told with a failure
  const char* name = "refused";  // the outcome as scripts see it
  bool skipped = false;          // --skip-done found its output complete
};

const char* sensitivityName(Sensitivity s) {
  switch (s) {
    case Sensitivity::Low: return "low";
    case Sensitivity::Mid: return "mid";
    case Sensitivity::High: return "high";
  }
  return "mid";
}

// The outcome as scripts see it: the pass's own, with a file that another
// pass holds (its lock, another process's) told as busy rather than failed:
// that one is no fault and goes through later.
const char* outcomeName(PassOutcome outcome, int error) {
  switch (outcome) {
    case PassOutcome::Completed: return "completed";
    case PassOutcome::Stopped: return "stopped";
    case PassOutcome::Refused: return "refused";
    case PassOutcome::Declined: return "declined";
    case PassOutcome::OpenFailed: return error == EBUSY ? "busy" : "failed";
    case PassOutcome::WriteFailed:
    case PassOutcome::ReadFailed: return "failed";
  }
  return "failed";
}

// A file of the pass that a list must never be written over.
struct Kept {
  std::string path;
  const char* role;  // "input", "output", "difference" or "click list"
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

// Copies standard input for a FILE of "-"; false when that failed, with the
// user told why.
bool copyStandardInput(StdinCopy& copy, ConsoleReporter& console, FileEnd& end) {
  switch (copy.copy(STDIN_FILENO)) {
    case StdinCopy::Result::Copied:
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
      .text("repair", options.repair == RepairMode::Wide ? "wide" : "spike")
      .text("sensitivity", sensitivityName(options.sensitivity))
      .text("outcome", end.name)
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

// One call's run over its files: the lists, the worker and the stop query
// that all its passes share.
class Batch {
public:
  Batch(const Options& options, ConsoleReporter& console, const PassRunner& runner)
      : options_(options), console_(console), runner_(runner) {
    // One worker shares the blocks of every detection and writes behind for
    // every long removal; without a thread to be had, each pass does all
    // its own work.
    try {
      worker_.emplace();
    } catch (const std::system_error&) {
    }
  }

  // The files of the one FILE's pass that a list or the difference must
  // never be written over.
  [[nodiscard]] std::vector<Kept> keptFiles() const {
    const std::string& file = options_.files.front();
    std::vector<Kept> kept;
    if (file != kStandardStream) kept.push_back({file, "input"});
    if (options_.mode == PassMode::Remove && options_.output != kStandardStream) {
      kept.push_back({options_.output ? *options_.output : outputBesideInput(file), "output"});
    }
    return kept;
  }

  // The difference must be a file of its own: not the input, the output or
  // a list, under any name. False (told) when it is one of them.
  bool checkDifference() {
    if (!options_.difference) return true;
    std::vector<Kept> others = keptFiles();
    if (options_.clicks && options_.clicks != kStandardStream) others.push_back({*options_.clicks, "--clicks list"});
    if (options_.labels && options_.labels != kStandardStream) others.push_back({*options_.labels, "--labels track"});
    for (const Kept& other : others) {
      if (namesSameFile(*options_.difference, other.path)) {
        console_.tell(*options_.difference, std::string("--difference names the ") + other.role + " itself; left as it is", "");
        return false;
      }
    }
    return true;
  }

  // Opens the lists before any pass, never over its files. False (told) when
  // one cannot be.
  bool openLists() {
    if (!options_.clicks && !options_.labels) return true;
    std::vector<Kept> kept = keptFiles();
    if (options_.difference) kept.push_back({*options_.difference, "difference"});
    if (options_.clicks && !openList("--clicks", *options_.clicks, kept, console_, lists_.clicks)) return false;
    // Names of one new file that differ only in spelling are seen once the
    // click list exists.
    if (options_.clicks && *options_.clicks != kStandardStream) kept.push_back({*options_.clicks, "click list"});
    if (options_.labels && !openList("--labels", *options_.labels, kept, console_, lists_.labels)) return false;
    lists_.clicksPath = options_.clicks.value_or("");
    lists_.labelsPath = options_.labels.value_or("");
    lists_.writer = std::make_unique<ClickListWriter>(lists_.clicks.get(), lists_.labels.get(),
                                                      options_.mode == PassMode::Remove, options_.repair);
    return true;
  }

  // The error number of the first failed write to standard output, by the
  // console or a list; 0 while none has failed.
  [[nodiscard]] int standardOutputError() const {
    if (const int e = console_.standardOutputError()) return e;
    if (lists_.clicksPath == kStandardStream && lists_.clicks->error()) return lists_.clicks->error();
    if (lists_.labelsPath == kStandardStream && lists_.labels->error()) return lists_.labels->error();
    return 0;
  }

  // Runs the pass of one FILE and tells how it went.
  FileEnd runFile(const std::string& file) {
    const auto started = std::chrono::steady_clock::now();
    PassRequest request;
    request.mode = options_.mode;
    request.inputPath = file;
    request.sensitivity = options_.sensitivity;
    request.repair = options_.repair;
    request.layout = options_.anyLayout ? HeaderLayout::AnyChunks : HeaderLayout::Searched;
    std::optional<std::string> shownOutput;
    if (options_.mode == PassMode::Remove) {
      request.outputPath = options_.output ? *options_.output : outputBesideInput(file);
      // Standard output takes the file as it is made: no question, no
      // exclusive open, and the sizes of the whole pass in its header.
      if (options_.output == kStandardStream) request.outputStream = STDOUT_FILENO;
      request.flushOutput = options_.sync;
      shownOutput = request.outputPath;
      request.differencePath = options_.difference.value_or("");
    }
    PassWatch watch(lists_.writer.get());
    request.clicks = &watch;

    console_.beginFile(file);
    FileEnd end;
    StdinCopy copy;
    const bool fromStdin = file == kStandardStream;
    if (outputIsInput(request)) {
      end.outcome = PassOutcome::Refused;
    } else if (alreadyDone(request)) {
      end.outcome = PassOutcome::Completed;
      end.skipped = true;
    } else if (!fromStdin || copyStandardInput(copy, console_, end)) {
      if (fromStdin) request.inputFile = copy.handle();
      const PassResult result = runGuarded(request);
      end = {result.outcome, result.count, result.reason, result.error};
      console_.endPass(end.outcome);
    }
    // Every click of the pass goes into the lists before its result shows;
    // a pass whose list was not written whole has not done what was asked.
    if (lists_.writer) lists_.writer->finish();
    if (!flushLists() && end.outcome == PassOutcome::Completed) end.outcome = PassOutcome::WriteFailed;
    console_.clearBar();
    if (!end.reason.empty()) console_.note(file, end.reason);

    end.name = end.skipped ? "skipped" : outcomeName(end.outcome, end.error);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options_.json) {
      console_.printResult(jsonLine(options_, file, shownOutput, end, console_.heard(), watch.sampleRate(), elapsed));
    } else if (!options_.trace && end.skipped) {
      // No pass ran, so there is no count: the word keeps the line's shape.
      console_.printResult("skipped\t" + quotedName(file) + "\n");
    } else if (!options_.trace && end.outcome == PassOutcome::Stopped) {
      console_.printResult("stopped\t" + quotedName(file) + "\n");
    } else if (!options_.trace && end.outcome == PassOutcome::Completed) {
      console_.printResult(std::to_string(end.count) + "\t" + quotedName(file) + "\n");
    }
    return end;
  }

  // Writes out what the lists hold; false when a list could not take it,
  // told once for a list file (standard output's failure is told at the end).
  bool flushLists() {
    bool ok = true;
    for (auto [out, path] : {std::pair{lists_.clicks.get(), lists_.clicksPath},
                             std::pair{lists_.labels.get(), lists_.labelsPath}}) {
      if (!out || out->flush()) continue;
      ok = false;
      if (path != kStandardStream && !listFailureTold_) {
        console_.tell(path, text::kWriteFailed, systemErrorText(out->error()));
        listFailureTold_ = true;
      }
    }
    return ok;
  }

private:
  // An output that is the input under any name is told before any question:
  // the pass would ask, then fail on the input it had itself locked.
  bool outputIsInput(const PassRequest& request) {
    if (request.mode != PassMode::Remove || request.outputStream >= 0 || request.inputPath == kStandardStream) {
      return false;
    }
    if (!namesSameFile(request.outputPath, request.inputPath)) return false;
    console_.tell(request.outputPath, "the output is the input itself; left as it is", "");
    return true;
  }

  // --skip-done: an output that already is the whole repair is kept and
  // its file not run again; any other goes to the pass, which redoes it or
  // keeps it as the overwrite answer says.
  bool alreadyDone(const PassRequest& request) {
    if (!options_.skipDone || request.mode != PassMode::Remove || request.outputStream >= 0 ||
        request.inputPath == kStandardStream || !fileExists(request.outputPath) ||
        !isCompleteRepair(request.inputPath, request.outputPath, request.layout)) {
      return false;
    }
    console_.endMessage(request.outputPath, "already the complete repair of its input; skipped");
    return true;
  }

  // A pass that must never end the program: whatever comes out of it (the
  // pass turns its own errors into its failures; this is the last guard, for
  // errors of the console's own) is told as the failure nearest to where it
  // came from (a write failure while the output was being written, a read
  // failure otherwise), and the batch goes on. The pass has closed its files
  // on the way out.
  PassResult runGuarded(const PassRequest& request) {
    // A closed standard output ends the pass as a stop request does.
    const std::function<bool()> stop = [this] { return stopSignal() != 0 || standardOutputError() != 0; };
    std::string what;
    try {
      if (runner_) return runner_(request, stop, console_, console_);
      return runPass(request, stop, console_, console_, worker_ ? &*worker_ : nullptr);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "unknown exception";
    }
    const bool writing = request.mode == PassMode::Remove && console_.heard().streaming;
    console_.passMessage(writing ? request.outputPath : request.inputPath,
                         writing ? text::kWriteFailed : text::kReadFailed, what);
    return {writing ? PassOutcome::WriteFailed : PassOutcome::ReadFailed, console_.heard().count};
  }

  const Options& options_;
  ConsoleReporter& console_;
  const PassRunner& runner_;
  std::optional<PassWorker> worker_;
  Lists lists_;
  bool listFailureTold_ = false;
};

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
  // A closed standard output was opened on /dev/null at the start: what the
  // user meant to keep would vanish there.
  if (standardOutputCarriesData(options) && standardOutputWasClosed()) {
    console.tell(kStandardStream, "standard output is closed: nothing written there would be kept", "");
    return kExitFailed;
  }
  Batch batch(options, console, runner);
  if (!batch.checkDifference() || !batch.openLists()) return kExitFailed;

  const auto started = std::chrono::steady_clock::now();
  BatchSummary summary;
  // Every way out after the first file ends with the summary, a stop's too.
  const auto summed = [&](int status) {
    if (options.files.size() > 1 && !options.quiet) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      console.note("", summary.line(options.files.size(), elapsed));
    }
    return status;
  };
  int status = kExitOk;
  for (const std::string& file : options.files) {
    const FileEnd end = batch.runFile(file);
    summary.add(end.name, end.count);
    // A real failure outweighs a busy file: a retry would not mend it.
    if (std::string_view(end.name) == "busy") {
      if (status == kExitOk) status = kExitBusy;
    } else if (end.outcome != PassOutcome::Completed) {
      status = kExitFailed;
    }
    if (const int signal = stopSignal()) return summed(kExitSignalBase + signal);
    if (batch.standardOutputError() != 0) break;
    if (outputToStdout && end.outcome == PassOutcome::WriteFailed && standardOutputClosed()) {
      return summed(kExitSignalBase + SIGPIPE);
    }
  }
  if (const int e = batch.standardOutputError()) {
    if (e == EPIPE) return summed(kExitSignalBase + SIGPIPE);
    console.tell("", "standard output: " + systemErrorText(e), "");
    return summed(kExitFailed);
  }
  return summed(status);
}

}  // namespace vantelo::cli
