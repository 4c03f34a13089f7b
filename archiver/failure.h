// How the archiver front ends end a run that failed.
#pragma once

namespace archiver {

/// Thrown after the failure's message was written; carries the exit status.
struct Failure {
  int status;
};

/// Writes "<program>: <message>" as one line on standard error and throws Failure{status}.
[[noreturn]] void fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Program name put in front of every message ("PKZIP", "PKUNZIP").
void setProgramName(const char* name);

/// Writes "<program>: <message>" as one line on standard error and carries on.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace archiver
