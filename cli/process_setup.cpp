#include "cli/process_setup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace vantelo::cli {
namespace {

volatile std::sig_atomic_t firstStopSignal = 0;
bool outputWasClosed = false;

extern "C" void onStopSignal(int signal) {
  if (firstStopSignal == 0) firstStopSignal = signal;
}

}  // namespace

bool ensureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) outputWasClosed = true;
    // The lower ones are open by now, so the lowest free number is fd itself.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null < 0) return false;
    if (null != fd) {
      ::close(null);
      return false;
    }
  }
  return true;
}

bool standardOutputWasClosed() { return outputWasClosed; }

void installSignalHandlers() {
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  // No SA_RESTART: a read waiting at the terminal returns, answered No.
  stop.sa_flags = SA_RESETHAND;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}

int stopSignal() { return firstStopSignal; }

}  // namespace vantelo::cli
