// The command interpreter on POSIX: `<interpreter> -c <line>` in a child process.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/env.h"
#include "host/process.h"

namespace host {

std::string quoteWord(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

int runInterpreter(const std::string& commandLine) {
  const char* comspec = getEnv("COMSPEC");
  const char* interpreter = comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";
  std::fflush(stdout);
  std::fflush(stderr);

  // The child writes its errno here when exec fails; a clean close means it started.
  int report[2];
  if (::pipe(report) != 0) return -1;
  ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(report[1], F_SETFD, FD_CLOEXEC);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    char* argv[] = {const_cast<char*>(interpreter), const_cast<char*>("-c"),
                    const_cast<char*>(commandLine.c_str()), nullptr};
    if (std::strchr(interpreter, '/') != nullptr)
      ::execv(interpreter, argv);
    else
      ::execvp(interpreter, argv);
    int err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t got;
  do got = ::read(report[0], &err, sizeof err);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);

  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return got > 0 ? -1 : 0;
}

void ignoreFileSizeSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace host
