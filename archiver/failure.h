// How the archiver front ends end a run that failed.
#pragma once

#include <string>

#include "common/run_failure.h"
#include "host/process.h"

namespace archiver {

/// Writes "<program>: <message>" as one line on standard error and throws RunFailure{status}.
[[noreturn]] void fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Program name put in front of every message ("PKZIP", "PKUNZIP").
void setProgramName(const char* name);

/// Writes "<program>: <message>" as one line on standard error and carries on.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The message for a failed zip or unzip run: its first error line, or a description of its
/// status.
std::string describeFailure(const char* program, const host::ChildResult& result);

}  // namespace archiver
