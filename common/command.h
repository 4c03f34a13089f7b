// Starting the outside archivers through the command interpreter, behind a seam: the programs
// hand in the interpreter, tests and fuzz targets archivers of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zip/extract.h"

/// Starts the command "<verb> <path><tail>", e.g. ("PKZIP -m", path, ""), where `path` is
/// DOS-form. Gives -1 when it cannot be started, else 0, whatever the command's own status.
struct CommandRunner {
  virtual ~CommandRunner() = default;
  /// Runs the command; -1 when it cannot be started, else 0.
  virtual int run(const char* verb, const char* dosPath, const char* tail) = 0;
  /// The program `name` ("PKZIP") that the commands' PATH finds before the kit's own, as a
  /// path; empty when the kit's own comes first or none is found. Starts nothing.
  virtual std::string foreignProgram(const char* /*name*/) { return {}; }
  /// The system's unpacker of the members of the archive at host path `archive` whose method
  /// the zip module does not read; null when there is none. Starts nothing.
  virtual std::unique_ptr<zip::OtherUnpacker> otherUnpacker(const std::string& /*archive*/) {
    return nullptr;
  }
};

/// The interpreter: the path is translated to the host and quoted, so no character of it
/// changes what the command does.
struct InterpreterRunner : CommandRunner {
  int run(const char* verb, const char* dosPath, const char* tail) override;
  /// Looks `name` up on PATH with the kit's private directory last, as the interpreter will.
  std::string foreignProgram(const char* name) override;
  /// The unzip that PATH finds.
  std::unique_ptr<zip::OtherUnpacker> otherUnpacker(const std::string& archive) override;
};

/// The one interpreter the programs use.
InterpreterRunner& interpreterRunner();

/// Runs "<verb> <path><tail>" with `runner`. Gives -1 when the line is over 123 characters or
/// the command cannot be started, else 0, whatever the command's own status. An interrupt
/// before or during the command stops the run (stopIfInterrupted).
int16_t runCommand(CommandRunner& runner, const char* verb, const char* path,
                   const char* tail = "");
