// Runs that end early: interrupted by SIGINT, SIGTERM or SIGHUP during the conversion or
// while an archiver works, killed outright with the archivers still at work, or handed a
// packet by PKZIP that does not hold what the run wrote. Each leaves the earlier output and
// the inputs byte for byte, nothing of its own in WORK, and no archiver behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability_kit.h"

namespace {

using kit_testing::listDir;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::contents;
using reliability::isPacket;
using reliability::kBrdpack;
using reliability::kBrdpost;
using reliability::kDorpack;
using reliability::kDorpost;
using reliability::Program;
using reliability::Sandbox;
using reliability::writeInputs;
using Clock = std::chrono::steady_clock;

std::string realPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? buffer : path;
}

// Processes whose working directory is `dir`: archivers still at work there (Linux /proc).
int processesIn(const std::string& dir) {
  std::string wanted = realPath(dir);
  int found = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    char cwd[PATH_MAX];
    std::string link = std::string("/proc/") + e->d_name + "/cwd";
    ssize_t n = ::readlink(link.c_str(), cwd, sizeof cwd - 1);
    if (n > 0 && std::string(cwd, n) == wanted) ++found;
  }
  ::closedir(proc);
  return found;
}

// Waits up to `seconds` for `done`; true when it came.
template <class Done>
bool waitFor(Done done, double seconds) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A fake PKZIP or PKUNZIP, first on PATH: it marks that it started, then sleeps before doing
// the real work in the same process (so it is still the process its parent started). Neither
// starts a child: the stand-in ends with its parent from before the mark, as the archiver does
// once it runs.
void slowArchiver(Sandbox& s, const std::string& name) {
  const std::string marker = s / ("started-" + name);
  s.fakeProgram(name,
                "exec setpriv --pdeathsig KILL /bin/sh -c ': > \"$0\"; exec perl -e "
                "\"sleep 30; exec @ARGV\" -- \"$@\"' '" +
                    marker + "' '" + kit_testing::binDir() + "/" + name + "' \"$@\"\n");
}

enum Moment { kConverting, kZipping, kUnzipping };

struct Case {
  const Program& program;
  Moment moment;
  int signal;
  bool toGroup;  ///< as a terminal sends it, to the program's process group; else to it alone
};

// Starts the program and stops it (SIGSTOP) at the moment asked for; false when the run went
// past that moment first.
bool startAndStopAt(const Sandbox& s, const Case& c, kit_testing::Running& running) {
  running = s.start({c.program.name, c.program.arg}, {s.fakePath()});
  if (c.moment != kConverting) {
    std::string marker = s / (c.moment == kZipping ? "started-PKZIP" : "started-PKUNZIP");
    return waitFor([&] { return pathExists(marker); }, 20) && ::kill(running.pid, SIGSTOP) == 0;
  }
  // The conversion has begun once its first file is there, and is over once its last is.
  std::string first = isPacket(c.program) ? s / "start/WORK/MESSAGES.DAT" : "";
  std::string dir = std::filesystem::path(s / c.program.output).parent_path();
  size_t before = listDir(dir).size();
  auto begun = [&] { return first.empty() ? listDir(dir).size() > before : pathExists(first); };
  auto until = Clock::now() + std::chrono::seconds(20);
  while (!begun() && Clock::now() < until) {
  }
  ::kill(running.pid, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool over = isPacket(c.program) ? pathExists(s / "start/WORK/CONTROL.DAT")
                                  : readFile(s / c.program.output) != readFile(s / "earlier");
  return begun() && !over && !pathExists(s / "started-PKZIP");
}

TEST(Interrupt, ARunStopsWholeAtSeveralMoments) {
  KIT_COMMAND_PATH_ONLY("holds the run in a slow zip or unzip of the test's");
  const Case cases[] = {
      {kBrdpack, kConverting, SIGINT, true},  {kBrdpost, kConverting, SIGTERM, false},
      {kDorpost, kConverting, SIGHUP, true},  {kBrdpack, kZipping, SIGINT, true},
      {kDorpack, kZipping, SIGTERM, false},   {kDorpack, kUnzipping, SIGHUP, true},
      {kBrdpost, kUnzipping, SIGTERM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " signal " + std::to_string(c.signal) + " moment " +
                 std::to_string(c.moment));
    Sandbox s;
    writeInputs(s, 2);
    ASSERT_EQ(s.go({c.program.name, c.program.arg}).status, 0);
    writeFile(s / "earlier", readFile(s / c.program.output));
    // A file of the user's own in WORK is not this run's.
    writeFile(s / "start/WORK/NOTES.TXT", "mine");
    writeInputs(s, c.moment == kConverting ? 40000 : 50);
    writeFile(s / c.program.output, readFile(s / "earlier"));
    if (c.moment == kZipping) slowArchiver(s, "PKZIP");
    if (c.moment == kUnzipping) slowArchiver(s, "PKUNZIP");
    const auto before = s.inputs();

    // A loaded machine can let a run go past the moment before it is seen: that run is
    // killed, what it left is put back, and the next one tried.
    kit_testing::Running running;
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
      stopped = startAndStopAt(s, c, running);
      if (stopped) break;
      ::kill(-running.pid, SIGKILL);
      ::kill(running.pid, SIGCONT);
      kit_testing::finish(running);
      waitFor([&] { return processesIn(s / "start/WORK") == 0; }, 3);
      std::filesystem::remove_all(s / "start/WORK");
      kit_testing::makeDirs(s / "start/WORK");
      writeFile(s / "start/WORK/NOTES.TXT", "mine");
      writeFile(s / c.program.output, readFile(s / "earlier"));
      const std::filesystem::path outputDir =
          std::filesystem::path(s / c.program.output).parent_path();
      for (const std::string& name : listDir(outputDir))
        if (name[0] == '.') std::filesystem::remove_all(outputDir / name);
      for (const char* marker : {"started-PKZIP", "started-PKUNZIP"})
        std::filesystem::remove(s / marker);
    }
    ASSERT_TRUE(stopped) << "every run went past the moment";
    ::kill(c.toGroup ? -running.pid : running.pid, c.signal);
    ::kill(running.pid, SIGCONT);
    RunResult r = kit_testing::finish(running);

    EXPECT_EQ(r.status, 128 + c.signal) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out),
              std::string("The run was interrupted by ") + (c.signal == SIGINT    ? "SIGINT"
                                                            : c.signal == SIGTERM ? "SIGTERM"
                                                                                  : "SIGHUP"));
    // The earlier output, every input, and nothing beside them.
    EXPECT_TRUE(s.inputs() == before);
    EXPECT_EQ(listDir(s / "start/WORK"), std::vector<std::string>{"NOTES.TXT"});
    EXPECT_EQ(readFile(s / "start/WORK/NOTES.TXT"), "mine");
    EXPECT_TRUE(waitFor([&] { return processesIn(s / "start/WORK") == 0; }, 3));
    // The next run finds WORK free and makes the whole new output, a packet with the user's
    // file in it.
    EXPECT_EQ(s.go({c.program.name, c.program.arg}).status, 0);
    if (isPacket(c.program)) {
      EXPECT_EQ(contents(s, c.program)["NOTES.TXT"], "mine");
    } else {
      EXPECT_EQ(readFile(s / "start/WORK/NOTES.TXT"), "mine");
    }
  }
}

// True when a name in `dir` begins with `prefix`.
bool holdsNameStarting(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : listDir(dir))
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The kit's own archiver checks for an interrupt between members and before the packet takes
// the earlier one's place: stopped while it packs or unpacks, a run ends as at any other moment;
// killed outright while it packs, the run leaves the earlier packet, and the next run puts the
// user's file back and packs it.
TEST(Interrupt, TheKitsOwnArchiverStopsWhole) {
  if (kit_testing::onCommandPath()) GTEST_SKIP() << "the commands' moments are the test above";
  const struct {
    const Program& program;
    const char* dir;     // where its scratch stands while it works, below the sandbox
    const char* prefix;  // the scratch's name
    const char* busy;    // what stands while it is not done, below the sandbox
    int signal;
  } cases[] = {
      {kBrdpack, "c/MAIL", ".MYBOARD.QWK.NEW-", "start/WORK/MESSAGES.DAT", SIGINT},
      {kDorpack, "start/WORK", ".PKUNZIP-", "start/WORK/.PKUNZIP-", SIGINT},
      {kDorpack, "c/MAIL", ".MYDOOR.QWK.NEW-", "start/WORK/MESSAGES.DAT", SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.prefix);
    Sandbox s;
    writeInputs(s, 2);
    ASSERT_EQ(s.go({c.program.name, c.program.arg}).status, 0);
    writeFile(s / "earlier", readFile(s / c.program.output));
    writeFile(s / "start/WORK/NOTES.TXT", "mine");
    writeInputs(s, 40000);
    writeFile(s / c.program.output, readFile(s / "earlier"));
    const auto before = s.inputs();
    kit_testing::Running running;
    bool stopped = false;
    for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
      running = s.start({c.program.name, c.program.arg}, {"KEST_ZIP_THREADS=1"});
      waitFor([&] { return holdsNameStarting(s / c.dir, c.prefix); }, 20);
      ::kill(running.pid, SIGSTOP);
      const std::string busy = s / c.busy;
      stopped = busy.back() == '-' ? holdsNameStarting(s / c.dir, c.prefix) : pathExists(busy);
      if (stopped) break;
      // Past the moment: the run goes to its end, and the next one is tried.
      ::kill(running.pid, SIGCONT);
      kit_testing::finish(running);
      writeFile(s / c.program.output, readFile(s / "earlier"));
      writeFile(s / "start/WORK/NOTES.TXT", "mine");
    }
    ASSERT_TRUE(stopped) << "every run went past the moment";
    ::kill(-running.pid, c.signal);
    ::kill(running.pid, SIGCONT);
    RunResult r = kit_testing::finish(running);
    EXPECT_EQ(r.status, 128 + c.signal) << r.out << r.err;
    if (c.signal == SIGKILL) {
      // Its scratch packet stays beside the earlier one until the next run clears it.
      EXPECT_EQ(readFile(s / c.program.output), readFile(s / "earlier"));
      ASSERT_EQ(s.go({c.program.name, c.program.arg}).status, 0);
      EXPECT_EQ(contents(s, c.program)["NOTES.TXT"], "mine");
      EXPECT_EQ(reliability::leftovers(s, "c/MAIL"), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(reliability::lastLine(r.out), "The run was interrupted by SIGINT");
    EXPECT_TRUE(s.inputs() == before);
    EXPECT_EQ(listDir(s / "start/WORK"), std::vector<std::string>{"NOTES.TXT"});
    EXPECT_EQ(readFile(s / "start/WORK/NOTES.TXT"), "mine");
    EXPECT_EQ(reliability::leftovers(s, "c/MAIL"), std::vector<std::string>{});
  }
}

TEST(Interrupt, AnInterruptedRunWithRemoveWorkLeavesNoWork) {
  KIT_COMMAND_PATH_ONLY("holds the run in a slow zip of the test's");
  Sandbox s;
  kit_testing::writeReaderConfig(s / "kest/KESTRL.CFG", "JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1);
  writeInputs(s, 50);
  slowArchiver(s, "PKZIP");
  const auto before = s.inputs();
  kit_testing::Running running = s.start({"BRDPACK", "MYBOARD"}, {s.fakePath()});
  ASSERT_TRUE(waitFor([&] { return pathExists(s / "started-PKZIP"); }, 20));
  ::kill(-running.pid, SIGINT);
  RunResult r = kit_testing::finish(running);
  EXPECT_EQ(r.status, 130) << r.out;
  EXPECT_FALSE(pathExists(s / "start/WORK"));
  EXPECT_TRUE(s.inputs() == before);
}

TEST(Interrupt, ArchiversOfARunKilledOutrightEndWithIt) {
  KIT_COMMAND_PATH_ONLY("about the archiver commands a run starts");
  Sandbox s;
  writeInputs(s, 2);
  ASSERT_EQ(s.go({"BRDPACK", "MYBOARD"}).status, 0);
  const std::string earlier = readFile(s / kBrdpack.output);
  writeInputs(s, 3000);
  ASSERT_EQ(s.go({"BRDPACK", "MYBOARD"}).status, 0);
  const auto whole = contents(s, kBrdpack);
  writeFile(s / kBrdpack.output, earlier);
  slowArchiver(s, "PKZIP");

  // Only the program itself is killed, during PKZIP; its archivers are not sent anything.
  kit_testing::Running running = s.start({"BRDPACK", "MYBOARD"}, {s.fakePath()});
  ASSERT_TRUE(waitFor([&] { return pathExists(s / "started-PKZIP"); }, 20));
  ::kill(running.pid, SIGKILL);
  kit_testing::finish(running);
  // Started again at once: a whole packet, or refused while WORK is still held.
  RunResult again = s.go({"BRDPACK", "MYBOARD"});
  if (again.status == 0) {
    EXPECT_TRUE(contents(s, kBrdpack) == whole);
  } else {
    EXPECT_EQ(again.status, 3) << again.out;
    EXPECT_EQ(reliability::lastLine(again.out), "WORK is in use by another run");
    EXPECT_TRUE(readFile(s / kBrdpack.output) == earlier);
  }
  EXPECT_TRUE(waitFor([&] { return processesIn(s / "start/WORK") == 0; }, 3));
  RunResult last = s.go({"BRDPACK", "MYBOARD"});
  EXPECT_EQ(last.status, 0) << last.out;
  EXPECT_TRUE(contents(s, kBrdpack) == whole);
  for (const std::string& name : listDir(s / "c/MAIL")) EXPECT_NE(name[0], '.') << name;
}

TEST(Interrupt, APacketThatDoesNotHoldWhatTheRunWroteIsRefused) {
  KIT_COMMAND_PATH_ONLY("a PKZIP of the test's makes the packet");
  const std::string pkzip = kit_testing::binDir() + "/PKZIP";
  struct {
    const char* what;
    std::string script;
  } cases[] = {
      {"a file cut before it was stored",
       "truncate -s 5 PERSONAL.NDX\nexec '" + pkzip + "' \"$@\"\n"},
      {"a file taken out again", "'" + pkzip + "' \"$@\" || exit\nzip -q -d \"$2\" PERSONAL.NDX\n"},
      {"a member of another run beside them",
       "'" + pkzip + "' \"$@\" || exit\nzip -q -j \"$2\" \"$FOREIGN\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox s;
    writeInputs(s, 2);
    ASSERT_EQ(s.go({"BRDPACK", "MYBOARD"}).status, 0);
    writeInputs(s, 5);
    kit_testing::makeDirs(s / "foreign");
    writeFile(s / "foreign/001.NDX", "12345");
    s.fakeProgram("PKZIP", c.script);
    const auto before = s.inputs();
    RunResult r =
        s.go({"BRDPACK", "MYBOARD"}, {s.fakePath(), "FOREIGN=" + (s / "foreign/001.NDX")});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out), "Error ZIPping the file C:\\MAIL\\MYBOARD.QWK");
    EXPECT_TRUE(s.inputs() == before);
  }
}

}  // namespace
