// Starting Info-ZIP zip and unzip directly (never through a shell) and waiting for them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace archiver {

struct ChildResult {
  int status = -1;         ///< exit status; 128+signal when killed; -1 when not started
  std::string firstError;  ///< first non-empty line the child wrote on standard error
};

/// A running child with standard input from /dev/null and standard error captured.
class Child {
 public:
  /// Standard output into a pipe that read() gives, instead of a descriptor.
  static constexpr int kPipe = -2;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  /// Starts `argv` (argv[0] looked up on PATH) with standard output into `outFd` (/dev/null
  /// when -1, a pipe when kPipe). False (with the reason in result().firstError) when it
  /// cannot be started.
  bool start(const std::vector<std::string>& argv, int outFd = -1);
  /// Reads the child's standard output (kPipe only): bytes read, 0 at its end, -1 on an
  /// error. Standard error is taken in meanwhile, so a talkative child never blocks.
  ssize_t read(void* buffer, size_t size);
  /// Ends the child at once (its output is no longer wanted).
  void kill();
  /// Waits for the child to end.
  const ChildResult& wait();
  const ChildResult& result() const { return result_; }

 private:
  void takeErrors();
  void closeFd(int& fd);

  pid_t pid_ = -1;
  int outPipe_ = -1, errPipe_ = -1;
  std::string errors_;
  bool errorLineDone_ = false;
  ChildResult result_;
};

/// Runs `argv` as Child::start does and waits for it.
ChildResult runChild(const std::vector<std::string>& argv, int outFd = -1);

/// The message for a failed child: its first error line, or a description of its status.
std::string describeFailure(const char* program, const ChildResult& result);

}  // namespace archiver
