// No archiver outlives its run: a run killed the moment its command interpreter has forked
// the archiver's process, before the archiver itself starts, or the moment the archiver has
// started its zip or unzip, leaves WORK as it stood at the kill, the user's own file in it
// byte for byte.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::listDir;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::kBrdpack;
using reliability::kBrdpost;
using reliability::kDorpack;
using reliability::kDorpost;
using reliability::leftovers;
using reliability::Program;
using reliability::Sandbox;

// True once no process of group `group` is left, waiting up to ten seconds.
bool groupEnds(int group) {
  for (int i = 0; i < 5000; ++i) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// An interpreter that forks the process which is to become the archiver, notes WORK as it
// stands, and kills the run's process group: the archiver then starts with its run gone.
std::string killingInterpreter(const Sandbox& s) {
  return "echo $$ > '" + (s / "group") + "'\n" +
         "(sleep 0.3; eval \"exec $2\") &\n"
         "ls -A > '" +
         (s / "at-kill") +
         "'\n"
         "kill -s KILL \"$PPID\"\n"
         "exec sleep 10\n";
}

// An unzip, first on PATH, that notes WORK and kills the run the moment the stand-in
// has started it; then, were it still alive, it would do the real work.
std::string killingArchiver(const Sandbox& s, const std::string& name) {
  std::string real = host::locateProgram(name.c_str(), "/usr/bin:/bin");
  return "cut -d' ' -f5 /proc/$$/stat > '" + (s / "group") + "'\nls -A > '" + (s / "at-kill") +
         "'\nkill -s KILL \"$KESTREL_KIT_RUN\"\nsleep 0.3\nexec '" + real + "' \"$@\"\n";
}

// Kills each program's run at the moment given, then checks that WORK stayed as it stood
// then, and that the next run packs (or keeps) the user's file.
void killAtTheFork(bool atTheChild) {
  for (const Program* p : {&kBrdpack, &kDorpack, &kBrdpost, &kDorpost}) {
    // BRDPACK's one archiver, PKZIP, starts no zip or unzip of its own.
    if (atTheChild && p == &kBrdpack) continue;
    SCOPED_TRACE(std::string(p->name) + (atTheChild ? " at the fork of zip or unzip" : ""));
    Sandbox s;
    s.writeInputs();
    kit_testing::makeDirs(s / "start/WORK");
    writeFile(s / "start/WORK/NOTES.TXT", "the user's notes");
    s.fakeProgram("interpreter", killingInterpreter(s));
    s.fakeProgram("unzip", killingArchiver(s, "unzip"));
    RunResult killed = s.go({p->name, p->arg},
                            {atTheChild ? s.fakePath() : "COMSPEC=" + (s / "fake/interpreter")});
    // PKUNZIP starts unzip only for a method it does not read itself: a run that starts no
    // zip or unzip has nothing to be killed at.
    if (atTheChild && ::access((s / "group").c_str(), F_OK) != 0) {
      EXPECT_EQ(killed.status, 0) << killed.out << killed.err;
      continue;
    }
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    ASSERT_TRUE(groupEnds(std::atoi(readFile(s / "group").c_str())));

    std::vector<std::string> atKill = reliability::splitLines(readFile(s / "at-kill"));
    EXPECT_EQ(listDir(s / "start/WORK"), atKill);
    EXPECT_EQ(readFile(s / "start/WORK/NOTES.TXT"), "the user's notes");
    EXPECT_EQ(leftovers(s, "c/MAIL"), std::vector<std::string>{});
    EXPECT_EQ(leftovers(s, "c/REPLY"), std::vector<std::string>{});

    RunResult again = s.go({p->name, p->arg});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    if (reliability::isPacket(*p)) {
      EXPECT_EQ(s.members(s / p->output)["NOTES.TXT"], "the user's notes");
    } else {
      EXPECT_EQ(readFile(s / "start/WORK/NOTES.TXT"), "the user's notes");
    }
  }
}

TEST(Orphans, AnArchiverWhoseRunWasKilledAtTheInterpretersForkDoesNothing) {
  KIT_COMMAND_PATH_ONLY("kills the run at the interpreter's start");
  killAtTheFork(false);
}

TEST(Orphans, AZipOrUnzipWhoseRunWasKilledAtTheArchiversForkDoesNothing) {
  KIT_COMMAND_PATH_ONLY("kills the run at an archiver command's start");
  killAtTheFork(true);
}

}  // namespace
