#pragma once

// What the program arranges before it opens anything: the standard
// descriptors and the signals.
namespace vantelo::cli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file this program opens can take one of their numbers and receive its
// messages, its trace or its counts. False when that cannot be done.
[[nodiscard]] bool ensureStandardDescriptors();

// Whether standard output was closed when the program started (and is
// /dev/null now): what was meant for it is lost.
[[nodiscard]] bool standardOutputWasClosed();

// Ctrl-C, SIGTERM and SIGHUP ask the running pass to stop at its next block
// end (and answer a question waiting at the terminal with No); a second one
// ends the program at once. SIGPIPE and SIGXFSZ are ignored, so that a
// closed standard output and a file-size limit show as the failed writes
// they are.
void installSignalHandlers();

// The first stopping signal received; 0 when none has come.
[[nodiscard]] int stopSignal();

}  // namespace vantelo::cli
