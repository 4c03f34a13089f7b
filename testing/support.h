// Helpers for tests: scratch directories, files, running the built programs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/process.h"
#include "testing/scoped.h"

namespace kit_testing {

/// A fresh directory under the system's temporary directory, removed with its contents
/// when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// `name` below the directory.
  std::string operator/(std::string_view name) const;
  std::string path;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool pathExists(const std::string& path);
void makeDirs(const std::string& path);
/// Names in a directory, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& path);

/// Makes every write to a file whose path matches `pattern` (patterns separated by ':', '*'
/// matching '/' too, letters without case) fail as on a full disk, in this process and the programs
/// it runs, while the object lives. Works through the full-disk stand-in that the tests are started
/// with.
struct ScopedFullDisk {
  explicit ScopedFullDisk(const std::string& pattern) : pattern_("KIT_FULL_DISK", pattern) {}

 private:
  ScopedEnv pattern_;
};
/// The environment entry that makes a program run by run() see a full disk for `pattern`.
std::string fullDiskFor(const std::string& pattern);

/// Directory of the built programs (build/bin).
std::string binDir();
/// The source tree's root.
std::string sourceDir();

struct RunResult {
  int status = -1;     ///< exit status; 128+signal when killed
  std::string out;     ///< standard output
  std::string err;     ///< standard error, without the lines `chosen` holds
  std::string chosen;  ///< the lines saying that KEST_ARCHIVERS=command took the commands
};

/// True when the tests run the programs with KEST_ARCHIVERS=command (their command path).
bool onCommandPath();
/// True for the line of standard error that says KEST_ARCHIVERS=command took the commands.
bool isCommandChoiceLine(std::string_view line);

/// Skips the test on the kit's own archiver, for one about the commands alone (`why`).
#define KIT_COMMAND_PATH_ONLY(why)                              \
  do {                                                          \
    if (!::kit_testing::onCommandPath()) GTEST_SKIP() << (why); \
  } while (0)

/// Runs `argv` (argv[0] found on PATH, which starts with binDir()) in `dir`, with the test
/// process's environment changed by `env` ("NAME=value" sets, "NAME" alone unsets) and
/// standard input from /dev/null.
RunResult run(const std::string& dir, const std::vector<std::string>& argv,
              const std::vector<std::string>& env = {});

/// A program started by start() and not yet waited for.
struct Running {
  int pid = -1;  ///< also its process group
  std::unique_ptr<TempDir> capture;
  std::unique_ptr<host::Child> child;
};
/// Starts `argv` as run() does, in a process group of its own, without waiting for it.
Running start(const std::string& dir, const std::vector<std::string>& argv,
              const std::vector<std::string>& env = {});
/// Waits for a started program and gives what it printed.
RunResult finish(Running& running);

/// Writes a KESTRL.CFG of 843 bytes holding the four fields the programs read.
void writeReaderConfig(const std::string& path, std::string_view userName,
                       std::string_view packetDir, std::string_view replyDir, int removeWork);

/// A scratch world to run a program in: <tmp>/start to start in, drive C: mapped to <tmp>/c
/// holding C:\MAIL and C:\REPLY, and a KESTRL.CFG for JOHN DOE in <tmp>/kest.
struct Sandbox {
  explicit Sandbox(int removeWork = 0, const std::string& packetDir = "C:\\MAIL",
                   const std::string& replyDir = "C:\\REPLY");
  /// Runs in <tmp>/start with KESTDIR and DOSDRIVE_C set, HOME at <tmp>/home (not made), and
  /// XDG_CONFIG_HOME, COMSPEC, TERM and QWK_LAYOUT unset;
  /// `extra` changes the environment further.
  RunResult go(const std::vector<std::string>& argv,
               const std::vector<std::string>& extra = {}) const;
  /// Starts as go() runs, without waiting.
  Running start(const std::vector<std::string>& argv,
                const std::vector<std::string>& extra = {}) const;
  /// The environment changes of go(), followed by `extra`.
  std::vector<std::string> environment(const std::vector<std::string>& extra) const;
  /// Makes the zip archive `archive` (below tmp) holding the files given as (name, bytes).
  void zip(const std::string& archive,
           const std::vector<std::pair<std::string, std::string>>& files) const;
  /// Unpacks `archive` with Info-ZIP unzip into `into` (below tmp); lists what it held.
  std::vector<std::string> unpack(const std::string& archive, const std::string& into) const;
  TempDir tmp;
};

/// A fixture file of tests/fixtures/<dir>.
std::string fixture(const std::string& dir, const std::string& name);

bool endsWith(const std::string& text, const std::string& end);

/// Creates (or adds to) a zip archive with Info-ZIP `zip -j -q`, from files in `dir`.
void zipFiles(const std::string& dir, const std::string& archive,
              const std::vector<std::string>& names);

}  // namespace kit_testing
