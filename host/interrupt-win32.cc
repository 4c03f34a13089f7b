// Interrupts on Windows: the console's control events, noted as the signals they stand for
// on POSIX, so that a run ends as it does there. Ctrl-C and Ctrl-Break are SIGINT (2), as DOS
// took them both for one break; the console closing, the user logging off and the system
// shutting down are SIGHUP (1), the terminal gone.
#include <windows.h>

#include "host/interrupt.h"

namespace host {

namespace detail {
volatile sig_atomic_t caughtSignal = 0;
}

namespace {

constexpr int kHangUp = 1;
constexpr int kBreak = 2;

BOOL WINAPI onControl(DWORD event) {
  int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? kBreak : kHangUp;
  if (detail::caughtSignal == 0) detail::caughtSignal = signal;
  if (signal == kBreak) return TRUE;
  // The system ends the process as soon as this returns: the handler waits instead, while
  // the run removes what it made and ends by itself (or the system's time runs out).
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catchInterrupts() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  ::SetConsoleCtrlHandler(onControl, TRUE);
}

int wakeDescriptor() {
  return -1;
}

void drainWake() {}

const char* signalName(int signal) {
  switch (signal) {
    case kBreak:
      return "Ctrl-C";
    case kHangUp:
      return "the console's closing";
    default:
      return "a signal";
  }
}

std::string signalDescription(int signal) {
  return "signal " + std::to_string(signal);
}

void endWithParent() {}

}  // namespace host
