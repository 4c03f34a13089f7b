// The one way a failure travels below a converter's entry.
#pragma once

/// Ends a run with a status; thrown after the failure's message was printed, caught only
/// where the program ends (the run frame, an archiver's main).
struct RunFailure {
  int status;
};
