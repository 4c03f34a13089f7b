// Starting the outside archivers through the command interpreter, behind a seam: the programs
// hand in the interpreter, tests and fuzz targets archivers of their own.
#pragma once

#include <cstdint>

/// Starts the command "<verb> <path><tail>", e.g. ("PKZIP -m", path, ""), where `path` is
/// DOS-form. Gives -1 when it cannot be started, else 0, whatever the command's own status.
struct CommandRunner {
  virtual ~CommandRunner() = default;
  /// Runs the command; -1 when it cannot be started, else 0.
  virtual int run(const char* verb, const char* dosPath, const char* tail) = 0;
};

/// The interpreter: the path is translated to the host and quoted, so no character of it
/// changes what the command does.
struct InterpreterRunner : CommandRunner {
  int run(const char* verb, const char* dosPath, const char* tail) override;
};

/// The one interpreter the programs use.
InterpreterRunner& interpreterRunner();

/// Runs "<verb> <path><tail>" with `runner`. Gives -1 when the line is over 123 characters or
/// the command cannot be started, else 0, whatever the command's own status. An interrupt
/// before or during the command stops the run (stopIfInterrupted).
int16_t runCommand(CommandRunner& runner, const char* verb, const char* path,
                   const char* tail = "");
