// Starting the outside archivers through the command interpreter.
#pragma once

#include <cstdint>

/// Runs "<verb> <path><tail>" through the interpreter, e.g. ("PKZIP -m", path, "").
/// The path is translated to the host and quoted, so no character of it changes what the
/// command does. Gives -1 when the line is over 123 characters or the interpreter cannot be
/// started, else 0, whatever the command's own status. An interrupt before or during the
/// command stops the run (stopIfInterrupted).
int16_t runCommand(const char* verb, const char* path, const char* tail = "");
