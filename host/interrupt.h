// Interrupts (SIGINT, SIGTERM, SIGHUP) that end a run as a failure. The handler only notes the
// signal and wakes a waiting run; the run itself stops at its next check, where it can still
// end its archivers and remove what it made.
#pragma once

#include <signal.h>

#include <string>

namespace host {

namespace detail {
extern volatile sig_atomic_t caughtSignal;
}

/// From now on SIGINT, SIGTERM and SIGHUP are only noted (the first one counts), and a child
/// that ends wakes wakeDescriptor(). Call once, at the start of a program's run.
void catchInterrupts();
/// The first interrupting signal caught, 0 while none came. One load: cheap enough for a
/// check per message.
inline int interruptSignal() {
  return detail::caughtSignal;
}
/// A descriptor that becomes readable when an interrupt comes or a child ends (read it empty
/// with drainWake); -1 while interrupts are not caught.
int wakeDescriptor();
/// Reads wakeDescriptor() empty, so that it waits for the next interrupt or child.
void drainWake();
/// "SIGINT", "SIGTERM", "SIGHUP"; "a signal" for any other.
const char* signalName(int signal);
/// The system's words for a signal that ended a program ("Killed"); where programs end by
/// status alone (Windows), "signal N".
std::string signalDescription(int signal);

/// Linux: this process is sent SIGKILL when its parent ends. Nothing elsewhere.
void endWithParent();

}  // namespace host
