// Child processes on POSIX: fork and exec, with the standard streams, environment and
// directory set up between the two; the command interpreter as one such child.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/env.h"
#include "host/interrupt.h"
#include "host/process.h"

extern char** environ;

namespace host {

namespace {

// Where an installed kit keeps the archiver stand-ins, relative to the prefix; the install
// rules (archiver/CMakeLists.txt) put them there.
constexpr const char* kPrivateSubdir = "/lib/kestrel-kit";

// Set in the interpreter's environment to the run's process id, so that an archiver started
// through it can tell whether the run is still there.
constexpr const char* kRunVariable = "KESTREL_KIT_RUN";

// What argv[0] said and where it was said, kept as text: the lookup waits until privateDir()
// needs it, which a run in memory never does.
struct NotedProgram {
  std::string argv0, searchPath, startDir;
  bool searchPathSet = false;
};

NotedProgram& notedProgram() {
  static NotedProgram noted;
  return noted;
}

// `path` as seen from the directory `base` (empty: the current one).
std::string fromBase(const std::string& base, const std::string& path) {
  return base.empty() || path[0] == '/' ? path : base + "/" + path;
}

std::string realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  std::free(resolved);
  return result;
}

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "/usr/bin/x" -> "/usr/bin"; "/x" -> "" (the root, written before a '/').
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

constexpr size_t kMaxErrorLine = 300;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The name part of an environment entry or change: up to '=', or all of it.
std::string_view variableName(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// This process's environment with `changes` applied, the later of two changes to a name
// winning. The entries point into environ and `changes`, which must outlive the result.
std::vector<char*> changedEnvironment(const std::vector<std::string>& changes) {
  auto changed = [&](std::string_view name, size_t from) {
    for (size_t i = from; i < changes.size(); ++i)
      if (variableName(changes[i]) == name) return true;
    return false;
  };
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!changed(variableName(*e), 0)) env.push_back(*e);
  for (size_t i = 0; i < changes.size(); ++i) {
    const std::string& c = changes[i];
    if (c.find('=') != std::string::npos && !changed(variableName(c), i + 1))
      env.push_back(const_cast<char*>(c.c_str()));
  }
  env.push_back(nullptr);
  return env;
}

// Makes descriptor `target` of the child what `how` says; false on failure.
bool joinStream(int how, int target, int pipeEnd, int nullFlags) {
  if (how == kInheritStream) return true;
  int fd = how == kPipeStream ? pipeEnd : how == kNullStream ? ::open("/dev/null", nullFlags) : how;
  return fd >= 0 && ::dup2(fd, target) >= 0;
}

// What the child tells the parent through the report pipe when it cannot go on.
struct StartFailure {
  int step;  // 0: standard streams, 1: directory, 2: exec
  int error;
};

int& heldInChildren() {
  static int fd = -1;
  return fd;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const ChildOptions& options, char** args, char** env, int outEnd,
                            int errEnd, int report, pid_t parent) {
  StartFailure failure{0, 0};
  // A child never outlives this process; when the parent ended before this took hold, the
  // child ends here.
  endWithParent();
  if (::getppid() != parent) ::_exit(127);
  if (options.ownGroup) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);
  }
  // The descriptor stays open across exec (the flag is this descriptor's, not the parent's).
  if (options.heldDescriptor >= 0) ::fcntl(options.heldDescriptor, F_SETFD, 0);
  if (!joinStream(options.in, 0, -1, O_RDONLY) || !joinStream(options.out, 1, outEnd, O_WRONLY) ||
      !joinStream(options.err, 2, errEnd, O_WRONLY)) {
    failure.error = errno;
  } else if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) {
    failure = {1, errno};
  } else {
    // execvp looks the program up on the PATH of the environment it passes on.
    environ = env;
    if (std::strchr(args[0], '/') != nullptr)
      ::execv(args[0], args);
    else
      ::execvp(args[0], args);
    failure = {2, errno};
  }
  ssize_t ignored = ::write(report, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

std::string defaultSearchPath() {
  char buf[256];
  size_t n = ::confstr(_CS_PATH, buf, sizeof buf);
  return n > 0 && n <= sizeof buf ? std::string(buf) : std::string("/usr/bin:/bin");
}

}  // namespace

std::string locateProgram(const char* argv0, const char* searchPath, const std::string& base) {
  if (argv0 == nullptr || *argv0 == '\0') return {};
  if (std::strchr(argv0, '/') != nullptr) return realPath(fromBase(base, argv0));
  std::string path = searchPath != nullptr ? searchPath : defaultSearchPath();
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string entry = path.substr(start, end == std::string::npos ? end : end - start);
    std::string candidate =
        fromBase(base, (entry.empty() ? std::string(".") : entry) + "/" + argv0);
    if (isExecutableFile(candidate)) return realPath(candidate);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

void noteProgramName(const char* argv0) {
  NotedProgram& noted = notedProgram();
  noted.argv0 = argv0;
  const char* path = getEnv("PATH");
  noted.searchPathSet = path != nullptr;
  noted.searchPath = path != nullptr ? path : "";
  char here[4096];
  noted.startDir = ::getcwd(here, sizeof here) != nullptr ? here : "";
}

std::string privateDirFor(const std::string& executable) {
  if (executable.empty() || executable[0] != '/') return {};
  std::string bin = parentOf(executable);
  std::string installed = parentOf(bin) + kPrivateSubdir;
  if (isDir(installed)) return installed;
  return bin.empty() ? std::string("/") : bin;
}

const std::string& privateDir() {
  // The running executable as the kernel knows it; argv[0] only where there is no /proc.
  static const std::string dir = [] {
    std::string exe = realPath("/proc/self/exe");
    if (!exe.empty()) return privateDirFor(exe);
    const NotedProgram& noted = notedProgram();
    return privateDirFor(locateProgram(noted.argv0.c_str(),
                                       noted.searchPathSet ? noted.searchPath.c_str() : nullptr,
                                       noted.startDir));
  }();
  return dir;
}

std::string commandSearchPath(const char* path, const std::string& dir) {
  std::string result = path != nullptr ? path : defaultSearchPath();
  // An entry cannot hold the separator; such a directory is left off rather than split.
  if (dir.empty() || dir.find(':') != std::string::npos) return result;
  return result + ":" + dir;
}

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

Child::~Child() {
  if (pid_ > 0) {
    kill();
    wait();
  }
  closeFd(outPipe_);
  closeFd(errPipe_);
}

bool Child::start(const ChildOptions& options) {
  result_ = ChildResult{};
  errorLineDone_ = false;
  std::vector<char*> args;
  for (const std::string& a : options.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = changedEnvironment(options.environment);
  const char* program = options.argv.empty() ? "" : options.argv[0].c_str();
  if (options.argv.empty()) {
    result_.firstError = "nothing to run";
    return false;
  }

  // The child writes a StartFailure here when it cannot run the program; a clean close means
  // it started.
  int report[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0 ||
      (options.out == kPipeStream && ::pipe2(outPipe, O_CLOEXEC) != 0) ||
      (options.err == kPipeStream && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
    result_.firstError = std::string("cannot create a pipe: ") + std::strerror(errno);
    for (int* fd : {&report[0], &report[1], &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]})
      closeFd(*fd);
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0)
    execChild(options, args.data(), env.data(), outPipe[1], errPipe[1], report[1], parent);
  int forkError = errno;
  closeFd(report[1]);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  outPipe_ = outPipe[0];
  errPipe_ = errPipe[0];
  if (pid < 0) {
    closeFd(report[0]);
    closeFd(outPipe_);
    closeFd(errPipe_);
    result_.firstError = std::string("cannot start ") + program + ": " + std::strerror(forkError);
    return false;
  }
  // Set from both sides, so that the group exists whichever process runs first.
  if (options.ownGroup) ::setpgid(pid, pid);
  pid_ = pid;
  ownGroup_ = options.ownGroup;

  StartFailure failure{};
  ssize_t got;
  do got = ::read(report[0], &failure, sizeof failure);
  while (got < 0 && errno == EINTR);
  closeFd(report[0]);
  if (got <= 0) return true;
  wait();
  static const char* const kSteps[] = {"cannot set up the standard streams of ", "cannot enter ",
                                       "cannot run "};
  int step = failure.step >= 0 && failure.step <= 2 ? failure.step : 0;
  result_.firstError = std::string(kSteps[step]) + (step == 1 ? options.dir : program) + ": " +
                       std::strerror(failure.error);
  result_.status = -1;
  return false;
}

// Keeps the first non-empty line of standard error; the rest is read and dropped.
void Child::takeErrors() {
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(errPipe_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  if (n <= 0) {
    closeFd(errPipe_);
    return;
  }
  std::string& line = result_.firstError;
  for (ssize_t i = 0; i < n && !errorLineDone_; ++i) {
    char c = buffer[i];
    if (c == '\n' || c == '\r') {
      errorLineDone_ = !line.empty();
    } else if (line.size() < kMaxErrorLine) {
      line.push_back(c);
    }
  }
}

std::ptrdiff_t Child::read(void* buffer, size_t size) {
  for (;;) {
    struct pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    int ready = ::poll(fds, errPipe_ >= 0 ? 2 : 1, -1);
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

void Child::kill() {
  if (pid_ > 0) ::kill(ownGroup_ ? -pid_ : pid_, SIGKILL);
}

// True once the child has ended, leaving it a zombie: its id (and its group's) stays taken
// until waitpid, so what is left of its group can still be ended safely.
bool Child::exited(bool block) {
  siginfo_t info = {};
  int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, flags) != 0) {
    if (errno != EINTR) return true;
  }
  return info.si_pid != 0;
}

const ChildResult& Child::wait() {
  if (pid_ <= 0) return result_;
  closeFd(outPipe_);
  // Standard error is drained to its end before waiting, so the child cannot block on it. In
  // a run that catches interrupts, the wake descriptor stops the wait for one (the signal
  // handler and the child's end both write to it, so neither can slip in unseen).
  const int wake = wakeDescriptor();
  for (;;) {
    if (wake >= 0 && interruptSignal() != 0) {
      kill();
      break;
    }
    if (errPipe_ < 0 && exited(wake < 0)) break;
    if (wake < 0) {
      takeErrors();
      continue;
    }
    struct pollfd fds[2] = {{wake, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    int ready = ::poll(fds, errPipe_ >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) {
      // No way to wait for both: the child is waited for as where interrupts are not caught.
      while (errPipe_ >= 0) takeErrors();
      exited(true);
      break;
    }
    if (ready > 0 && fds[0].revents) drainWake();
    if (ready > 0 && errPipe_ >= 0 && fds[1].revents) takeErrors();
  }
  // Nothing the child started outlives it.
  if (ownGroup_) ::kill(-pid_, SIGKILL);
  closeFd(errPipe_);
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return result_;
}

ChildResult runChild(const ChildOptions& options) {
  Child child;
  if (!child.start(options)) return child.result();
  return child.wait();
}

int runInterpreter(const std::string& commandLine) {
  const char* comspec = getEnv("COMSPEC");
  ChildOptions options;
  options.argv = {comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh", "-c", commandLine};
  // This environment with the private directory last on PATH, so that the kit's stand-ins
  // are found, and an archiver the user put on PATH is found first.
  options.environment = {"PATH=" + commandSearchPath(getEnv("PATH"), privateDir()),
                         std::string(kRunVariable) + "=" + std::to_string(::getpid())};
  // A group of its own, which an interrupt or the end of the run ends whole; in the background
  // of a terminal, so standard input is the null device (a read would stop the group).
  options.ownGroup = true;
  options.in = kNullStream;
  options.out = options.err = kInheritStream;
  options.heldDescriptor = heldInChildren();
  return runChild(options).status < 0 ? -1 : 0;
}

bool stayWithRun() {
  endWithParent();
  const char* run = getEnv(kRunVariable);
  if (run == nullptr || *run == '\0') return true;
  // The parent is the run itself (the interpreter became this program) or a process of the
  // interpreter's group; one that died before the death signal was set left this process to
  // init or a subreaper, outside both. The signal is set first, so a parent that dies after
  // this look still takes this process with it.
  pid_t parent = ::getppid();
  return parent > 0 &&
         (parent == static_cast<pid_t>(std::atol(run)) || ::getpgid(parent) == ::getpgrp());
}

void holdInChildren(int fd) {
  heldInChildren() = fd;
}

void ignoreFileSizeSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace host
