// How the archiver front ends end a run that failed.
#pragma once

namespace archiver {

/// Ends a stand-in's run with a status; thrown after the failure's message was printed, caught
/// only by runArchiver. The stand-ins' own, so that they stand apart from the converters' code.
struct Failure {
  int status;
};

/// Writes "<program>: <message>" as one line on standard error and throws Failure{status}.
[[noreturn]] void fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Program name put in front of every message ("PKZIP", "PKUNZIP").
void setProgramName(const char* name);

/// Writes "<program>: <message>" as one line on standard error and carries on.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The whole of a stand-in's main: names it `name`, ends it with the run that started it
/// (host::stayWithRun: a run already gone gets status kRunGoneStatus, nothing done), and
/// gives what `run` gives, or the status of the Failure it throws.
int runArchiver(const char* name, int (*run)(int argc, char** argv), int argc, char** argv);
/// The status of a stand-in whose run had ended before it started.
constexpr int kRunGoneStatus = 126;

}  // namespace archiver
