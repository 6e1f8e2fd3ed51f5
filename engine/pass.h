#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/block_layout.h"
#include "engine/click.h"
#include "engine/wide_repair.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/message_box.h"
#include "wave/wave_header.h"

namespace vantelo {

enum class PassMode { Detect, Remove };

// What a pass reports while it runs; the window and the command line render it.
class ProgressSink {
public:
  virtual ~ProgressSink() = default;
  virtual void setMode(PassMode mode) = 0;        // first of all
  virtual void setRange(std::int32_t total) = 0;  // the sample count, before the first sample
  virtual void setPosition(std::int32_t position) = 0;
  virtual void setCount(std::int32_t count) = 0;
};

// Position reports per pass, about.
inline constexpr std::int32_t kPositionReports = 300;

// How a pass ended, for callers that act on it (the command line's exit status).
enum class PassOutcome {
  Completed,    // ran to its end
  Stopped,      // a stop request was seen at a block end
  Refused,      // not a wave name, or a header this program cannot process
  Declined,     // the user would not overwrite the output (or the difference)
  OpenFailed,   // the input or an output could not be opened, or an output's name was taken meanwhile
  WriteFailed,  // a write of the output failed or fell short
  ReadFailed,   // a read of the samples failed
};

struct PassResult {
  PassOutcome outcome = PassOutcome::Refused;
  std::int32_t count = 0;
  // What the header reader found when it refused the file; empty otherwise.
  std::string reason{};
  // The error number told with the failure that ended the pass (an open, a
  // read, a write), so that a caller can tell a file another pass holds
  // (EBUSY) from a fault; 0 when there was none or it gave none.
  int error = 0;
};

// Told of every click a pass finds, as it finds it, for a list of where the
// repairs are. A file without clicks costs nothing more. An error it raises
// is the caller's, as one of the sink's is.
class ClickObserver {
public:
  virtual ~ClickObserver() = default;
  // Once the files are open, before the first sample: the sample rate the
  // fmt chunk states.
  virtual void passStarted(std::uint32_t sampleRate) = 0;
  // A click at sample index (both channels counted), with its value before
  // the repair and after it.
  virtual void clickFound(std::int32_t index, std::int16_t before, std::int16_t after) = 0;
  // A region the wide mode repaired, once the samples it covers have been
  // written; regions come in the order of their start frames. Observers of
  // the spike test alone need not hear them.
  virtual void regionFound(const WideRegion& region) { (void)region; }
};

struct PassRequest {
  PassMode mode = PassMode::Detect;
  std::string inputPath;
  std::string outputPath;  // Remove mode only
  Sensitivity sensitivity = Sensitivity::Mid;
  // Remove mode: when not negative, the output goes to this open descriptor
  // (standard output, a pipe) instead of outputPath, with no question and no
  // exclusive open. The header then states the sizes of the whole pass,
  // since a pipe cannot be rewritten after a stop or a failure.
  FileHandle outputStream = -1;
  // When not negative, the input is this open file instead of the file at
  // inputPath: a copy of standard input, which has no name (so that nothing
  // is left behind whatever ends the program). The pass reads it through a
  // descriptor of its own; inputPath only names it in messages, and there
  // is no name to test.
  FileHandle inputFile = -1;
  // Remove mode: the output is flushed to the disk (fsync) before it takes
  // its name, and its folder after, so that a power cut just after the end
  // cannot leave an empty or partial file under the name. A caller may
  // trade that for speed (the command line's --no-sync).
  bool flushOutput = true;
  // The headers accepted: the passes' own rule unless a caller asks for the chunk walk.
  HeaderLayout layout = HeaderLayout::Searched;
  ClickObserver* clicks = nullptr;  // may be null
  // The spike test of one-sample clicks (the default), or the wide mode.
  RepairMode repair = RepairMode::Spike;
  // Remove mode: when not empty, a second output of this name takes the
  // input minus the output, with the output's header parts, under the same
  // rules as the output (the overwrite question, the replacement of an
  // earlier file, true sizes after a stop or a failure).
  std::string differencePath{};
  // Every read, write, cut and flush of the pass's files goes through
  // these; never null. A test hands the pass a disk that fails.
  FileOps* files = &systemFileOps();
};

class PassWorker;

// Streams every sample of the input through the click test in blocks of
// 65536, repairing each click in place; in Remove mode writes the input's
// header parts followed by the repaired samples to the output (and the
// difference, when asked for). In the wide mode the blocks go through a
// WideRepairer instead, the samples are written as it makes them ready, and
// each region it repaired counts once. Reports
// through sink, tells every outcome through messenger ("終了しました。" at a
// normal end and after a stop) and polls stopRequested at each block end.
// Closes its files on every way out.
//
// A detection of two blocks or more shares its blocks with a worker thread,
// and a removal of 16 blocks or more has it write the finished blocks:
// worker, when given (a batch keeps one for all its files), else one of its
// own. Memory: up to 16 blocks of buffers, 2.1 MB.
//
// An error raised by sink or messenger ends the pass as it is, after its
// files are closed (the output as after a failed write), and goes on to the
// caller. An error of the pass's own (out of memory) ends it with the
// message of the failure it comes closest to: a failed write while the
// output is open, else a failed read.
PassResult runPass(const PassRequest& request, const std::function<bool()>& stopRequested, ProgressSink& sink,
                   Messenger& messenger, PassWorker* worker = nullptr);

}  // namespace vantelo
