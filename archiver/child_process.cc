#include "archiver/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace archiver {

ChildResult runChild(const std::vector<std::string>& argv, int outFd) {
  ChildResult result;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int errPipe[2];
  if (pipe(errPipe) != 0) {
    result.firstError = std::string("cannot create a pipe: ") + std::strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.firstError = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    close(errPipe[0]);
    close(errPipe[1]);
    return result;
  }
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = outFd >= 0 ? outFd : open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(errPipe[1], 2) < 0)
      _exit(126);
    close(errPipe[0]);
    execvp(args[0], args.data());
    dprintf(2, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(errPipe[1]);

  // Drain standard error to its end before waiting, so that a talkative child never blocks.
  std::string firstError;
  bool lineDone = false;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(errPipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !lineDone; ++i) {
      char c = buffer[i];
      if (c == '\n' || c == '\r') {
        lineDone = !firstError.empty();
      } else if (firstError.size() < 300) {
        firstError.push_back(c);
      }
    }
  }
  close(errPipe[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // Trim the blanks Info-ZIP puts around its messages.
  size_t first = firstError.find_first_not_of(" \t");
  size_t last = firstError.find_last_not_of(" \t");
  result.firstError = first == std::string::npos ? "" : firstError.substr(first, last - first + 1);
  return result;
}

std::string describeFailure(const char* program, const ChildResult& result) {
  if (!result.firstError.empty()) return result.firstError;
  return std::string(program) + " ended with status " + std::to_string(result.status);
}

}  // namespace archiver
