/*
 * Runs real shells and small programs in scratch directories and compares what they leave behind:
 * a file they wrote, their piped output, or the status and first error line they end with. Most
 * interpreter tests unset COMSPEC so that /bin/sh runs the command, and enter the scratch
 * directory so that relative names such as OUT land there. The path functions are checked against
 * directory trees built for the purpose, with expected values resolved through realpath where the
 * function under test resolves links.
 */
#include "host/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::listDir;
using kit_testing::makeDirs;
using kit_testing::readFile;
using kit_testing::ScopedCwd;
using kit_testing::ScopedEnv;
using kit_testing::TempDir;
using kit_testing::writeFile;

TEST(QuoteWord, HostileNamesReachTheCommandAsOneWord) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  ScopedEnv comspec("COMSPEC", nullptr);
  // Each name would split, expand, redirect or start a command if it reached the shell bare. The
  // empty one must still arrive as an argument, which the bare pair of quotes from quoteWord
  // ensures.
  const std::string names[] = {
      "plain",
      "with space",
      "it's",
      "''",
      "a;touch PWNED",
      "$(touch PWNED)",
      "`touch PWNED`",
      "x\ny",
      "\"dq\" \\ back",
      "*",
      "-n",
      "",
      "a|b&c>d<e",
      "${HOME}",
      "tab\there",
  };
  for (const std::string& name : names) {
    // For it's the line becomes printf %s 'it'\''s' > OUT: the quoted part closes, an escaped
    // quote follows, and a new quoted part opens. The name is an argument to %s, so -n is not
    // taken as an option.
    std::string line = "printf %s " + host::quoteWord(name) + " > OUT";
    EXPECT_EQ(host::runInterpreter(line), 0) << name;
    EXPECT_EQ(readFile(tmp / "OUT"), name);
  }
  // A file named PWNED here would mean that the shell had executed part of a name.
  EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{"OUT"});
}

TEST(RunInterpreter, ChoosesInterpreterAndReportsStartFailures) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  // With no execute bit set for anyone, exec refuses the file even when the test runs as root.
  writeFile(tmp / "notexec", "#!/bin/sh\n");
  ::chmod((tmp / "notexec").c_str(), 0644);
  // These strings must outlive the table below, which keeps only their c_str() pointers.
  std::string missing = tmp / "missing-shell";
  std::string notExec = tmp / "notexec";
  struct Case {
    const char* comspec;  // nullptr: unset
    int result;
    bool ran;
  } cases[] = {
      {nullptr, 0, true},
      {"", 0, true},
      {"/bin/sh", 0, true},
      {"sh", 0, true},
      {missing.c_str(), -1, false},
      {notExec.c_str(), -1, false},
      {"no-such-kit-shell", -1, false},
  };
  // RAN is removed before each round, so a file left by an earlier interpreter cannot count for
  // this one. The bare "sh" holds no slash and therefore goes through the PATH lookup.
  for (const auto& c : cases) {
    ScopedEnv comspec("COMSPEC", c.comspec);
    ::unlink("RAN");
    EXPECT_EQ(host::runInterpreter("touch RAN"), c.result) << (c.comspec ? c.comspec : "unset");
    EXPECT_EQ(kit_testing::pathExists(tmp / "RAN"), c.ran);
  }
}

// runInterpreter gives -1 only for a negative status. Exit 3, death by signal 9 (137) and the
// shell's own 127 for an unknown command are all above that, so each gives 0.
TEST(RunInterpreter, CommandStatusIsNotAFailure) {
  ScopedEnv comspec("COMSPEC", nullptr);
  EXPECT_EQ(host::runInterpreter("exit 3"), 0);
  EXPECT_EQ(host::runInterpreter("kill -9 $$"), 0);
  EXPECT_EQ(host::runInterpreter("no-such-kit-command 2>/dev/null"), 0);
}

// The scratch directory with its links resolved, as realpath gives the paths below it.
std::string resolved(const TempDir& tmp) {
  // With a null buffer realpath allocates the result, which is copied into the string and then
  // freed.
  char* r = ::realpath(tmp.path.c_str(), nullptr);
  std::string s = r;
  std::free(r);
  return s;
}

void writeProgram(const std::string& path, mode_t mode = 0755) {
  // The part before the last '/' is the directory to create, so the path must hold a slash.
  makeDirs(path.substr(0, path.rfind('/')));
  writeFile(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), mode);
}

TEST(PrivateDir, InstalledLayoutElseTheProgramsOwnDirectory) {
  TempDir tmp;
  makeDirs(tmp / "inst/bin");
  makeDirs(tmp / "inst/lib/kestrel-kit");
  makeDirs(tmp / "build/bin");
  // A file of that name is no private directory.
  makeDirs(tmp / "odd/bin");
  makeDirs(tmp / "odd/lib");
  writeFile(tmp / "odd/lib/kestrel-kit", "");
  // No brdpack file exists in these trees: privateDirFor works on the text of the path and looks
  // on disk only for the lib/kestrel-kit directory two levels up.
  EXPECT_EQ(host::privateDirFor(tmp / "inst/bin/brdpack"), tmp / "inst/lib/kestrel-kit");
  EXPECT_EQ(host::privateDirFor(tmp / "build/bin/brdpack"), tmp / "build/bin");
  EXPECT_EQ(host::privateDirFor(tmp / "odd/bin/brdpack"), tmp / "odd/bin");
  EXPECT_EQ(host::privateDirFor("bin/brdpack"), "");
  EXPECT_EQ(host::privateDirFor(""), "");
  // This test runs from the build tree's tests directory, with no installed layout around it.
  char* build = ::realpath((kit_testing::binDir() + "/..").c_str(), nullptr);
  // privateDir() works out its answer once per process and keeps it, so changes to PATH or the
  // current directory in other tests cannot alter it.
  EXPECT_EQ(host::privateDir(), std::string(build) + "/tests");
  std::free(build);
}

TEST(LocateProgram, FollowsPathAndLinksAsTheShellWould) {
  TempDir tmp;
  std::string root = resolved(tmp);
  ScopedCwd cwd(tmp.path);
  writeProgram(tmp / "a/prog");
  writeProgram(tmp / "b/prog");
  writeProgram(tmp / "plain/prog", 0644);
  makeDirs(tmp / "dir/prog");
  // A relative link target is resolved from the directory holding the link, so this one leads to
  // a/prog in the scratch directory.
  ASSERT_EQ(::symlink("a/prog", (tmp / "link").c_str()), 0);
  // The two unusable entries come first and b last, so finding a/prog shows both that they are
  // passed over and that the search stops at the first match.
  std::string path = root + "/plain:" + root + "/dir:" + root + "/a:" + root + "/b";
  struct Case {
    std::string argv0;
    std::string searchPath;
    std::string found;
  } cases[] = {
      {"prog", path, root + "/a/prog"},  // not executable, a directory: skipped
      {"prog", root + "/b", root + "/b/prog"},
      {"prog", root + "/nowhere", ""},
      {"prog", ":" + root + "/b", root + "/b/prog"},  // an empty entry: the current directory
      {"b/prog", "", root + "/b/prog"},
      {"./link", "", root + "/a/prog"},
      {root + "/b/prog", "", root + "/b/prog"},
      {"", path, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::locateProgram(c.argv0.c_str(), c.searchPath.c_str()), c.found)
        << c.argv0 << " on " << c.searchPath;
  }
  // The earlier case with an empty first entry fell through to b because the scratch directory
  // itself has no prog. From inside a, the same search path finds ./prog first.
  ScopedCwd inA((tmp / "a").c_str());
  EXPECT_EQ(host::locateProgram("prog", (":" + root + "/b").c_str()), root + "/a/prog");
}

TEST(CommandSearchPath, PrivateDirectoryGoesLast) {
  // The default path depends on the system, so it is asked for here and the expected value below
  // is built from it.
  std::string system = host::commandSearchPath(nullptr, "");
  EXPECT_FALSE(system.empty());
  struct Case {
    const char* path;
    std::string dir;
    std::string result;
  } cases[] = {
      {"/home/me/bin:/usr/bin", "/opt/kit/lib/kestrel-kit",
       "/home/me/bin:/usr/bin:/opt/kit/lib/kestrel-kit"},
      {nullptr, "/kit", system + ":/kit"},
      {"", "/kit", ":/kit"},  // the empty entry keeps its meaning
      {"/usr/bin", "", "/usr/bin"},
      {"/usr/bin", "/odd:dir", "/usr/bin"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::commandSearchPath(c.path, c.dir), c.result) << (c.path ? c.path : "unset");
}

TEST(RunInterpreter, CommandsSeeThePrivateDirectoryLastOnPath) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  ScopedEnv comspec("COMSPEC", nullptr);
  // With an empty directory nothing would be appended to PATH, and the comparisons below would no
  // longer test the added entry.
  ASSERT_FALSE(host::privateDir().empty());
  {
    ScopedEnv path("PATH", "/usr/bin:/bin");
    // The escaped quotes leave $PATH for the child shell to expand, so OUT shows the environment
    // the child received.
    ASSERT_EQ(host::runInterpreter("printf %s \"$PATH\" > OUT"), 0);
    EXPECT_EQ(readFile(tmp / "OUT"), "/usr/bin:/bin:" + host::privateDir());
    // This process's own PATH is as it was.
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin");
  }
  {
    // With PATH unset the command still gets an explicit one: the system default followed by the
    // private directory.
    ScopedEnv path("PATH", nullptr);
    ASSERT_EQ(host::runInterpreter("printf %s \"$PATH\" > OUT"), 0);
    EXPECT_EQ(readFile(tmp / "OUT"), host::commandSearchPath(nullptr, host::privateDir()));
  }
  // The rest of the environment reaches the command unchanged.
  ScopedEnv marker("KIT_MARKER", "a b=c");
  ASSERT_EQ(host::runInterpreter("printf %s \"$KIT_MARKER\" > OUT"), 0);
  EXPECT_EQ(readFile(tmp / "OUT"), "a b=c");
}

// Everything the child's output pipe gives, to its end.
std::string readAll(host::Child& child) {
  std::string all;
  char buffer[7];  // small, so that reads are many
  ssize_t n;
  while ((n = child.read(buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
  // The loop ends on 0 and on -1 alike; this tells the end of the output from a read error.
  EXPECT_EQ(n, 0);
  return all;
}

TEST(Child, StreamsEnvironmentAndDirectory) {
  TempDir tmp;
  ScopedEnv kept("KIT_KEPT", "kept");
  ScopedEnv gone("KIT_GONE", "there");
  host::ChildOptions options;
  options.argv = {
      "sh", "-c",
      "printf '%s|%s|%s|%s' \"$KIT_KEPT\" \"${KIT_GONE-unset}\" \"$KIT_NEW\" \"$(pwd)\";"
      "printf '\\r\\n first  line \\nsecond\\n' >&2; exit 3"};
  // A name alone unsets, and the later KIT_NEW wins. Its entry is split at the first '=' only, so
  // the value is a=b.
  options.environment = {"KIT_GONE", "KIT_NEW=old", "KIT_NEW=a=b"};
  options.dir = tmp.path;
  options.out = host::kPipeStream;
  host::Child child;
  ASSERT_TRUE(child.start(options));
  // The output has to be read before wait(), which closes this end of the pipe first and would
  // lose whatever was still unread.
  EXPECT_EQ(readAll(child), "kept|unset|a=b|" + std::filesystem::canonical(tmp.path).string());
  const host::ChildResult& r = child.wait();
  EXPECT_EQ(r.status, 3);
  // The first line holding anything, as written; the rest is dropped.
  EXPECT_EQ(r.firstError, " first  line ");
  EXPECT_STREQ(std::getenv("KIT_GONE"), "there");

  // A long error line is cut; a killed child reports its signal.
  options.argv = {"sh", "-c", "head -c 5000 /dev/zero | tr '\\0' x >&2; kill -9 $$"};
  options.out = host::kNullStream;
  host::ChildResult killed = host::runChild(options);
  EXPECT_EQ(killed.status, 128 + 9);
  EXPECT_EQ(killed.firstError, std::string(300, 'x'));
}

// The first three cases fail in the forked child, which sends the step and errno back through the
// report pipe; start() turns them into the message. The directory is entered before exec, so a
// valid program with a missing directory reports "cannot enter". An empty argv is refused before
// any fork.
TEST(Child, StartFailuresAreReportedNotRun) {
  TempDir tmp;
  writeFile(tmp / "notexec", "#!/bin/sh\n");
  struct Case {
    std::vector<std::string> argv;
    std::string dir;
    std::string error;
  } cases[] = {
      {{"no-such-kit-program"}, "", "cannot run no-such-kit-program: No such file or directory"},
      {{tmp / "notexec"}, "", "cannot run " + (tmp / "notexec") + ": Permission denied"},
      {{"true"}, tmp / "none", "cannot enter " + (tmp / "none") + ": No such file or directory"},
      {{}, "", "nothing to run"},
  };
  for (const Case& c : cases) {
    host::ChildOptions options;
    options.argv = c.argv;
    options.dir = c.dir;
    host::Child child;
    EXPECT_FALSE(child.start(options));
    EXPECT_EQ(child.result().status, -1);
    EXPECT_EQ(child.result().firstError, c.error);
    // start() has already waited for a child that failed, so no process id is left for the
    // destructor to kill.
    EXPECT_EQ(child.pid(), -1);
  }
}

}  // namespace
