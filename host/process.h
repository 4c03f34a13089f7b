// Child processes: the command interpreter, and programs started directly (never through a
// shell) with their standard streams where the caller wants them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// Where a child's standard stream goes, when not to a descriptor of this process (>= 0).
constexpr int kInheritStream = -1;  ///< this process's own stream
constexpr int kNullStream = -2;     ///< the null device
constexpr int kPipeStream = -3;     ///< output: a pipe that Child::read gives; error: captured

/// A program to start.
struct ChildOptions {
  /// argv[0] is looked up on the child's PATH unless it holds a '/'.
  std::vector<std::string> argv;
  /// Changes to this process's environment, in order: "NAME=value" sets, "NAME" alone unsets.
  std::vector<std::string> environment;
  /// The child's working directory; empty: this process's.
  std::string dir;
  /// Standard input, output and error; input cannot be a pipe.
  int in = kNullStream, out = kNullStream, err = kPipeStream;
  /// Leader of a process group of its own, so that its own children can be ended with it:
  /// kill() ends the group, and wait() ends what is left of it once the leader ended. It runs
  /// in the background of a terminal, so it may write there (SIGTTOU is ignored) but should
  /// not read from it.
  bool ownGroup = false;
  /// A descriptor of this process that the child, and what it starts, keep open; -1: none.
  int heldDescriptor = -1;
};

/// How a child ended.
struct ChildResult {
  int status = -1;  ///< exit status; 128+signal when killed; -1 when not started
  /// Why it could not start, else the first non-empty line of a captured standard error
  /// (300 bytes at most).
  std::string firstError;
};

/// A started program, ended (SIGKILL) and waited for when the object goes before wait(). On
/// Linux it is also ended when this process ends, however that happens.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  /// Starts `options`. False, with the reason in result().firstError, when the program cannot be
  /// run or its directory entered.
  bool start(const ChildOptions& options);
  /// Reads the child's standard output (kPipeStream only): bytes read, 0 at its end, -1 on an
  /// error. A captured standard error is taken in meanwhile, so a talkative child never blocks.
  std::ptrdiff_t read(void* buffer, size_t size);
  /// Ends the child at once (its output is no longer wanted).
  void kill();
  /// Waits for the child to end. In a process that catches interrupts (host/interrupt.h) an
  /// interrupt ends the child (its group) at once and stops the wait.
  const ChildResult& wait();
  /// How the child ended, or why it did not start.
  const ChildResult& result() const { return result_; }
  /// The running child's process id (its group's when it leads one); -1 when there is none.
  int pid() const { return pid_; }

 private:
  void takeErrors();

  bool exited(bool block);

  int pid_ = -1;
  bool ownGroup_ = false;
  int outPipe_ = -1, errPipe_ = -1;
  bool errorLineDone_ = false;
  ChildResult result_;
};

/// Runs `options` as Child::start does and waits for it.
ChildResult runChild(const ChildOptions& options);

/// `text` quoted as one word for the interpreter (POSIX: single quotes, a quote written '\'').
std::string quoteWord(std::string_view text);

/// Runs `commandLine` as `<interpreter> -c <commandLine>` and waits for it. The interpreter is
/// $COMSPEC when set and not empty, else /bin/sh. The command's PATH is this process's with
/// privateDir() added as its last entry. It runs in a process group of its own with standard
/// input from the null device, and nothing it started outlives it. Gives -1 when it cannot be
/// started, else 0, whatever status it ended with (also when an interrupt ended it).
int runInterpreter(const std::string& commandLine);

/// In a program that the interpreter started (an archiver): from now on it ends when its parent
/// does (endWithParent), and gives false when the run that started the interpreter has ended
/// already, before that could take hold: the caller must then end without doing anything.
/// True when no run started it (a program run by hand).
bool stayWithRun();

/// A descriptor that the interpreter and everything it starts keep open from now on (-1: none):
/// the lock on WORK, so that no new run takes WORK while an archiver of this one still lives.
void holdInChildren(int fd);

/// The kit's private directory, where the archiver stand-ins are found: privateDirFor() of the
/// running executable (from /proc/self/exe, else from noteProgramName()). Empty when the
/// executable cannot be found.
const std::string& privateDir();

/// For an executable at the absolute, resolved path PREFIX/bin/prog: PREFIX/lib/kestrel-kit
/// when that directory exists (an installed kit), else PREFIX/bin (the build tree, where the
/// stand-ins sit beside the programs). Empty for an empty or relative path.
std::string privateDirFor(const std::string& executable);

/// Remembers argv[0], PATH and the current directory, for systems without /proc/self/exe:
/// privateDir() looks the program up from them when it is first asked. Call it in the start
/// directory, before PATH changes. It touches no file.
void noteProgramName(const char* argv0);

/// The resolved path of the program that argv[0] names: a path holding '/' as it stands,
/// otherwise the first executable file of that name on `searchPath` (nullptr: the system's
/// default); relative paths are taken from the directory `base` when it is given. Empty when
/// there is none.
std::string locateProgram(const char* argv0, const char* searchPath, const std::string& base = {});

/// `path` (nullptr: the system's default search path) with `dir` as its last entry; `path`
/// alone when `dir` is empty or holds a ':'.
std::string commandSearchPath(const char* path, const std::string& dir);

/// Makes writes past a file-size limit fail with an error instead of ending the process.
void ignoreFileSizeSignal();

}  // namespace host
