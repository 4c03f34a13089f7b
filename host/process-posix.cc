// The command interpreter on POSIX: `<interpreter> -c <line>` in a child process, with the
// kit's private directory at the end of its PATH.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/env.h"
#include "host/process.h"

extern char** environ;

namespace host {

namespace {

// Where an installed kit keeps the archiver stand-ins, relative to the prefix; the install
// rules (archiver/CMakeLists.txt) put them there.
constexpr const char* kPrivateSubdir = "/lib/kestrel-kit";

std::string& notedProgram() {
  static std::string path;
  return path;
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

std::string defaultSearchPath() {
  char buf[256];
  size_t n = ::confstr(_CS_PATH, buf, sizeof buf);
  return n > 0 && n <= sizeof buf ? std::string(buf) : std::string("/usr/bin:/bin");
}

}  // namespace

std::string locateProgram(const char* argv0, const char* searchPath) {
  if (argv0 == nullptr || *argv0 == '\0') return {};
  if (std::strchr(argv0, '/') != nullptr) return realPath(argv0);
  std::string path = searchPath != nullptr ? searchPath : defaultSearchPath();
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string entry = path.substr(start, end == std::string::npos ? end : end - start);
    std::string candidate = (entry.empty() ? std::string(".") : entry) + "/" + argv0;
    if (isExecutableFile(candidate)) return realPath(candidate);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

void noteProgramName(const char* argv0) {
  notedProgram() = locateProgram(argv0, getEnv("PATH"));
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
    return privateDirFor(exe.empty() ? notedProgram() : exe);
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

int runInterpreter(const std::string& commandLine) {
  const char* comspec = getEnv("COMSPEC");
  const char* interpreter = comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";

  // The command's environment: this one with the private directory last on PATH, so that
  // the kit's stand-ins are found, and an archiver the user put on PATH is found first.
  std::string pathEntry = "PATH=" + commandSearchPath(getEnv("PATH"), privateDir());
  std::vector<char*> childEnv;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "PATH=", 5) != 0) childEnv.push_back(*e);
  }
  childEnv.push_back(pathEntry.data());
  childEnv.push_back(nullptr);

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
    // execvp looks the interpreter up on the PATH of the environment it passes on.
    environ = childEnv.data();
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
