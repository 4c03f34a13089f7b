// The checks at which an interrupted run stops.
#pragma once

#include "common/run_failure.h"
#include "host/interrupt.h"

/// The status of a run that `signal` interrupted.
constexpr int interruptedStatus(int signal) {
  return 128 + signal;
}

/// Throws RunFailure with the interrupted status once an interrupt was caught; the frame
/// prints the line, ends the archivers' work and removes what the run made.
inline void stopIfInterrupted() {
  if (int signal = host::interruptSignal()) throw RunFailure{interruptedStatus(signal)};
}
