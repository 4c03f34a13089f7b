/*
 * Runs a program with its output in a descriptor or a pipe and boils its standard error down to
 * one line. start() forks and keeps the read ends of the pipes; read() serves output while taking
 * in errors, and wait() drains what is left, reaps the child and fills the result. pid_ is
 * positive only between a successful start() and wait(), which is how the destructor knows whether
 * a child still has to be ended.
 */
#include "archiver/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace archiver {

namespace {

constexpr size_t kMaxErrorLine = 300;

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(char** args, int outFd, int errFd) {
  // dup2 leaves the copies on 0 to 2 open across exec, while the pipe ends, made close-on-exec,
  // disappear.
  int in = open("/dev/null", O_RDONLY);
  int out = outFd >= 0 ? outFd : open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
  execvp(args[0], args);
  // Reached only if exec failed; the text goes into the error pipe and so becomes the parent's
  // firstError.
  dprintf(2, "cannot run %s: %s\n", args[0], std::strerror(errno));
  _exit(127);
}

}  // namespace

Child::~Child() {
  if (pid_ > 0) {
    kill();
    wait();
  }
  closeFd(outPipe_);
  closeFd(errPipe_);
}

// The -1 makes a second call harmless; the number may by then belong to another file.
void Child::closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool Child::start(const std::vector<std::string>& argv, int outFd) {
  result_ = ChildResult{};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int errPipe[2], outPipe[2] = {-1, -1};
  if (pipe2(errPipe, O_CLOEXEC) != 0 || (outFd == kPipe && pipe2(outPipe, O_CLOEXEC) != 0)) {
    result_.firstError = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) execChild(args.data(), outFd == kPipe ? outPipe[1] : outFd, errPipe[1]);
  // Saved because the close calls may change errno.
  int forkError = errno;
  // While the parent held a write end, its reads would never see the end of the pipe.
  close(errPipe[1]);
  if (outPipe[1] >= 0) close(outPipe[1]);
  errPipe_ = errPipe[0];
  outPipe_ = outPipe[0];
  if (pid < 0) {
    result_.firstError = std::string("cannot start ") + argv[0] + ": " + std::strerror(forkError);
    closeFd(errPipe_);
    closeFd(outPipe_);
    return false;
  }
  pid_ = pid;
  return true;
}

// Keeps the first non-empty line of standard error; the rest is read and dropped.
void Child::takeErrors() {
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(errPipe_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  // End or error: the -1 left in errPipe_ ends the loop in wait() and takes the pipe out of
  // read()'s poll.
  if (n <= 0) {
    closeFd(errPipe_);
    return;
  }
  for (ssize_t i = 0; i < n && !errorLineDone_; ++i) {
    char c = buffer[i];
    if (c == '\n' || c == '\r') {
      // Leading empty lines do not count: "\n\nbad\nmore" keeps "bad".
      errorLineDone_ = !errors_.empty();
    } else if (errors_.size() < kMaxErrorLine) {
      errors_.push_back(c);
    }
  }
}

ssize_t Child::read(void* buffer, size_t size) {
  for (;;) {
    struct pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    int ready = poll(fds, errPipe_ >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (fds[1].revents) takeErrors();
    if (fds[0].revents) {
      ssize_t n;
      while ((n = ::read(outPipe_, buffer, size)) < 0 && errno == EINTR) {
      }
      return n;
    }
  }
}

// pid_ stays set, so that wait() can still reap the child.
void Child::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

const ChildResult& Child::wait() {
  if (pid_ <= 0) return result_;
  // Standard error is drained to its end before waiting, so the child cannot block on it.
  closeFd(outPipe_);
  while (errPipe_ >= 0) takeErrors();
  int st = 0;
  while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // SIGKILL, signal 9, gives 137.
  result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // Info-ZIP lays out its messages in columns: the blanks around and between the words
  // are cut to single spaces.
  result_.firstError.clear();
  // "  cannot   open " becomes "cannot open".
  for (char c : errors_) {
    bool blank = c == ' ' || c == '\t';
    if (blank && (result_.firstError.empty() || result_.firstError.back() == ' ')) continue;
    result_.firstError.push_back(blank ? ' ' : c);
  }
  if (!result_.firstError.empty() && result_.firstError.back() == ' ')
    result_.firstError.pop_back();
  return result_;
}

ChildResult runChild(const std::vector<std::string>& argv, int outFd) {
  Child child;
  if (!child.start(argv, outFd)) return child.result();
  return child.wait();
}

std::string describeFailure(const char* program, const ChildResult& result) {
  if (!result.firstError.empty()) return result.firstError;
  if (result.status > 128)
    return std::string(program) + " was stopped by signal " + std::to_string(result.status - 128) +
           " (" + strsignal(result.status - 128) + ")";
  return std::string(program) + " ended with status " + std::to_string(result.status);
}

}  // namespace archiver
