// Interrupts on POSIX: handlers that note the signal and write one byte into a pipe (the
// self-pipe), so that a wait on a child wakes at once, whenever the signal comes.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cstring>
#include <initializer_list>

#include "host/interrupt.h"

namespace host {

namespace detail {
volatile sig_atomic_t caughtSignal = 0;
}

namespace {

int wakePipe[2] = {-1, -1};

// Only async-signal-safe work: a store and a write that never blocks.
void wake() {
  int saved = errno;
  if (wakePipe[1] >= 0) {
    ssize_t ignored = ::write(wakePipe[1], "", 1);
    (void)ignored;
  }
  errno = saved;
}

void onInterrupt(int signal) {
  if (detail::caughtSignal == 0) detail::caughtSignal = signal;
  wake();
}

void onChildEnd(int) {
  wake();
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarted, so that reads and writes of the conversion go on until its next check.
  action.sa_flags = SA_RESTART | flags;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void catchInterrupts() {
  if (wakePipe[0] >= 0) return;
  if (::pipe(wakePipe) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  } else {
    for (int fd : wakePipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) install(signal, onInterrupt, 0);
  install(SIGCHLD, onChildEnd, SA_NOCLDSTOP);
}

int wakeDescriptor() {
  return wakePipe[0];
}

void drainWake() {
  char buffer[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

std::string signalDescription(int signal) {
  return ::strsignal(signal);
}

void endWithParent() {
#if defined(__linux__)
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

}  // namespace host
