// Starting Info-ZIP zip and unzip directly (never through a shell) and waiting for them.
#pragma once

#include <string>
#include <vector>

namespace archiver {

struct ChildResult {
  int status = -1;         ///< exit status; 128+signal when killed; -1 when not started
  std::string firstError;  ///< first non-empty line the child wrote on standard error
};

/// Runs `argv` (argv[0] looked up on PATH) with standard input from /dev/null, standard
/// output into `outFd` (or /dev/null when -1) and standard error captured, and waits for it.
ChildResult runChild(const std::vector<std::string>& argv, int outFd = -1);

/// The message for a failed child: its first error line, or a description of its status.
std::string describeFailure(const char* program, const ChildResult& result);

}  // namespace archiver
