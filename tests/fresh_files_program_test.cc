// Every file a run makes is a new one: runs of one output from two start directories, hard
// links and other entries planted at the names a run makes, scratch that killed runs left in
// any form, and scratch entries swapped for links while a run removes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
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
using reliability::kBrdpack;
using reliability::kBrdpost;
using reliability::kDorpack;
using reliability::kDorpost;
using reliability::leftovers;
using reliability::Program;
using reliability::Sandbox;

std::string outputDir(const Program& p) {
  return std::filesystem::path(p.output).parent_path();
}

// A reply packet of `replies` replies to a conference other than the main board (so that
// echo marking changes the output) for both reply converters: outputs of some megabytes.
void writeLargeReplies(Sandbox& s, int replies) {
  std::vector<std::string> all;
  std::string body;
  for (int line = 0; line < 40; ++line) body += "A line of a long reply, one of many\xe3";
  for (int i = 0; i < replies; ++i)
    all.push_back(reliability::replyBlocks("SYSOP", "Reply " + std::to_string(i), 5, body));
  std::string msg = reliability::messageFile(all);
  s.replyPackets("MYBOARD", msg);
  s.replyPackets("MYDOOR", msg);
}

// The size of the first scratch file of `family` in `dir`, -1 while there is none.
long scratchSize(const std::string& dir, const std::string& family) {
  for (const std::string& name : listDir(dir)) {
    struct stat st;
    if (name.rfind(family, 0) == 0 && ::stat((dir + "/" + name).c_str(), &st) == 0)
      return static_cast<long>(st.st_size);
  }
  return -1;
}

// Two runs of one reply packet from two start directories (so two WORKs, which the lock does
// not order), one with echo marking and one without, as a timer's run and a hand run might
// be: the first is held still halfway through writing its output while the second runs
// whole, then goes on. Each ends with its own whole output or fails; what stands at the
// output at the end is one of the two whole outputs.
TEST(FreshFiles, RunsOfOneReplyFromTwoStartDirectoriesNeverMixTheirOutputs) {
  for (const Program* p : {&kBrdpost, &kDorpost}) {
    SCOPED_TRACE(p->name);
    Sandbox s;
    writeLargeReplies(s, 6000);
    kit_testing::makeDirs(s / "start2");
    ASSERT_EQ(s.go({p->name, "/E", p->arg}).status, 0);
    const std::string echoed = readFile(s / p->output);
    ASSERT_EQ(s.go({p->name, p->arg}).status, 0);
    const std::string plain = readFile(s / p->output);
    ASSERT_NE(echoed, plain);
    ASSERT_GT(plain.size(), 8u << 20);

    const std::string dir = s / outputDir(*p);
    // Appended piece by piece: "." + string trips a false -Wrestrict in GCC 12.
    std::string family = ".";
    family += std::filesystem::path(p->output).filename().string();
    family += ".NEW";
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      writeFile(s / p->output, "the earlier output");
      kit_testing::Running first = s.start({p->name, "/E", p->arg});
      // Stopped once its output has some bytes on the disk and is not whole yet.
      long size = -1;
      for (int i = 0; i < 200000 && (size = scratchSize(dir, family)) < (64 << 10); ++i) {
        if (readFile(s / p->output) != "the earlier output") break;
        ::usleep(100);
      }
      ::kill(-first.pid, SIGSTOP);
      caught = scratchSize(dir, family) >= (64 << 10) &&
               scratchSize(dir, family) < static_cast<long>(echoed.size()) &&
               readFile(s / p->output) == "the earlier output";
      RunResult second;
      if (caught) second = kit_testing::run(s / "start2", {p->name, p->arg}, s.environment({}));
      ::kill(-first.pid, SIGCONT);
      RunResult firstResult = kit_testing::finish(first);
      if (!caught) continue;
      EXPECT_EQ(second.status, 0) << second.out << second.err;
      EXPECT_TRUE(firstResult.status == 0 || firstResult.status == 5) << firstResult.out;
      const std::string now = readFile(s / p->output);
      EXPECT_TRUE(now == echoed || now == plain) << now.size() << " bytes, neither output";
      if (firstResult.status == 0) {
        EXPECT_TRUE(now == echoed);
      }
      EXPECT_EQ(leftovers(s, outputDir(*p)), std::vector<std::string>{});
    }
    EXPECT_TRUE(caught) << "the first run never stood still halfway";
  }
}

// A hard link at a name a run makes (as a snapshot of WORK by `cp -al` leaves, or someone
// who plants it) is replaced by a new file: the file it is linked to keeps its bytes.
TEST(FreshFiles, HardLinksAtTheNamesARunMakesAreNeverWrittenThrough) {
  struct Case {
    const Program& program;
    const char* link;  ///< below the sandbox
  } cases[] = {
      {kBrdpack, "start/WORK/MESSAGES.DAT"}, {kBrdpack, "start/WORK/CONTROL.DAT"},
      {kBrdpack, "start/WORK/000.NDX"},      {kDorpack, "start/WORK/MESSAGES.DAT"},
      {kDorpack, "start/WORK/PERSONAL.NDX"}, {kBrdpost, "c/REPLY/.MYBOARD.PCB.NEW"},
      {kDorpost, "c/REPLY/.MYDOOR.ZPM.NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.link);
    Sandbox s;
    s.writeInputs();
    kit_testing::makeDirs(s / "start/WORK");
    writeFile(s / "precious", "not to be written");
    ASSERT_EQ(::link((s / "precious").c_str(), (s / c.link).c_str()), 0);
    RunResult r = s.go({c.program.name, c.program.arg});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readFile(s / "precious"), "not to be written");
    EXPECT_GT(readFile(s / c.program.output).size(), 50u);
    EXPECT_EQ(leftovers(s, outputDir(c.program)), std::vector<std::string>{});
  }
}

// A board capture of one message in conference 1, `middle` in conference 2, then one more
// in conference 1: the run comes back to 001.NDX after a long while.
std::string captureThatComesBack(int middle) {
  std::vector<std::string> l = {"   THE TEST BOARD       02-28-91", "   Message capture", ""};
  auto message = [&](int number, const char* conference) {
    l.push_back("Date: 02-27-91 (19:42)              Number: " + std::to_string(number));
    l.push_back("  To: SAM SENDER                    Refer#: NONE");
    l.push_back("From: JOHN DOE                        Read: NO");
    l.push_back("Subj: HELLO                         Status: PUBLIC MESSAGE");
    l.push_back(std::string("Conf: ") + conference + "                  Read Type: GENERAL (+)");
    l.push_back("");
    l.push_back("Body of message " + std::to_string(number) + ".");
    l.push_back("");
  };
  message(1, "ONE (1)");
  for (int m = 0; m < middle; ++m) message(2 + m, "TWO (2)");
  message(2 + middle, "ONE (1)");
  return reliability::crlf(l);
}

// A hard link to someone's file put at an index file between its first write and the
// append when the capture comes back to its conference: the append is refused, the linked
// file keeps its bytes, and the run fails with the index file's status.
TEST(FreshFiles, AnIndexFileSwappedForALinkIsNeverAppendedTo) {
  Sandbox s;
  writeFile(s / "c/MAIL/MYBOARD.CAP", captureThatComesBack(60000));
  writeFile(s / "precious", "not to be written");
  const std::string index = s / "start/WORK/001.NDX";
  bool caught = false;
  // MESSAGES.DAT of the whole capture: a header block and a body block a message.
  const off_t whole = off_t{60002} * 256;
  for (int attempt = 0; attempt < 30 && !caught; ++attempt) {
    std::filesystem::remove(s / kBrdpack.output);
    // At the lowest priority, so that the watch below sees a loaded machine's run in time.
    kit_testing::Running running = s.start({"nice", "-n", "19", "BRDPACK", "MYBOARD"});
    struct stat st;
    // Watched without a pause until 001.NDX holds its record (it is made empty, then
    // written), the run is past conference 2 or ended.
    const std::string control = s / "start/WORK/CONTROL.DAT";
    for (long i = 1; (::lstat(index.c_str(), &st) != 0 || st.st_size < 5) && !pathExists(control);
         ++i) {
      siginfo_t ended = {};
      if (i % 1024 == 0 &&
          ::waitid(P_PID, static_cast<id_t>(running.pid), &ended, WEXITED | WNOHANG | WNOWAIT) ==
              0 &&
          ended.si_pid != 0)
        break;
    }
    ::kill(running.pid, SIGSTOP);
    // Still early in conference 2: 001.NDX holds its one record, and the run is far from
    // the capture's end, where it would already hold 001.NDX open for the append.
    struct stat dat;
    caught = ::lstat(index.c_str(), &st) == 0 && st.st_size == 5 &&
             !pathExists(s / "start/WORK/CONTROL.DAT") &&
             ::lstat((s / "start/WORK/MESSAGES.DAT").c_str(), &dat) == 0 && dat.st_size < whole / 2;
    if (caught) {
      ASSERT_EQ(::unlink(index.c_str()), 0);
      ASSERT_EQ(::link((s / "precious").c_str(), index.c_str()), 0);
    }
    ::kill(running.pid, SIGCONT);
    RunResult r = kit_testing::finish(running);
    if (!caught) continue;
    EXPECT_EQ(r.status, 7) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out), "Error creating index file 001.NDX");
    EXPECT_EQ(readFile(s / "precious"), "not to be written");
    EXPECT_FALSE(pathExists(s / kBrdpack.output));
  }
  EXPECT_TRUE(caught) << "the run was never caught in conference 2";
}

// A character device (the null device's numbers) where a run makes MESSAGES.DAT,
// CONTROL.DAT or an index file in WORK is replaced by a new regular file: the packet holds
// every file whole, and no byte went to the device.
TEST(FreshFiles, DevicesInWorkAreReplacedByNewFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device needs root";
  struct Case {
    const Program& program;
    const char* name;  ///< in WORK
  } cases[] = {
      {kBrdpack, "MESSAGES.DAT"}, {kBrdpack, "000.NDX"},      {kBrdpack, "PERSONAL.NDX"},
      {kDorpack, "CONTROL.DAT"},  {kDorpack, "MESSAGES.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.name);
    Sandbox s;
    s.writeInputs();
    kit_testing::makeDirs(s / "start/WORK");
    const std::string at = s / (std::string("start/WORK/") + c.name);
    ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    RunResult r = s.go({c.program.name, c.program.arg});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::string> members = s.members(s / c.program.output);
    EXPECT_GT(members[c.name].size(), 4u);
    EXPECT_GT(members["MESSAGES.DAT"].size(), 3u * 128);
    EXPECT_GT(members["CONTROL.DAT"].size(), 50u);
    EXPECT_FALSE(pathExists(at));
  }
}

// A FIFO where a packet file is made in WORK is replaced by a new file, and the run goes on.
TEST(FreshFiles, AFifoAtAPacketFileIsReplaced) {
  for (const Program* p : {&kBrdpack, &kDorpack}) {
    SCOPED_TRACE(p->name);
    Sandbox s;
    s.writeInputs();
    kit_testing::makeDirs(s / "start/WORK");
    const std::string at =
        s / (p == &kBrdpack ? "start/WORK/MESSAGES.DAT" : "start/WORK/CONTROL.DAT");
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    RunResult r = s.go({p->name, p->arg});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GT(readFile(s / p->output).size(), 50u);
    EXPECT_FALSE(pathExists(at));
  }
}

// A directory mounted at `at` (a bind mount of `from`), unmounted when the test ends.
struct BindMount {
  BindMount(const std::string& from, const std::string& to) : at(to) {
    kit_testing::makeDirs(to);
    mounted = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
  std::string at;
  bool mounted = false;
};

// The removal of what killed runs left takes only their own files: regular files under the
// scratch names runs make, in their own letter case. What else stands at such a name beside
// the output (the user's file in another case, a directory, a FIFO, a dangling link, a bind
// mount) stays as it was and is no reason to fail; nor is a directory mounted at an
// archiver's scratch name in WORK ever entered.
TEST(FreshFiles, StaleScratchRemovalTakesOnlyARunsOwnFiles) {
  struct Case {
    const Program& program;
    const char* entry;  ///< below the sandbox
    char kind;  ///< 'f' the user's file, 'd' directory holding a file, 'p' FIFO, 'l' dangling
                ///< link, 'm' bind mount of a directory holding a file
  } cases[] = {
      {kBrdpack, "c/MAIL/.myboard.qwk.new-backup", 'f'},
      {kBrdpack, "c/MAIL/.MYBOARD.QWK.NEW", 'd'},
      {kBrdpack, "c/MAIL/.MYBOARD.QWK.NEW-Zz9Zz9", 'm'},
      {kBrdpost, "c/REPLY/.MYBOARD.PCB.NEW-backup", 'd'},
      {kDorpost, "c/REPLY/.MYDOOR.ZPM.NEW-a1B2c3", 'p'},
      {kDorpack, "c/MAIL/.mydoor.qwk.new", 'l'},
      {kBrdpost, "c/REPLY/.MYBOARD.PCB.NEW-a1B2c3", 'm'},
      {kBrdpack, "start/WORK/.PKZIP-Ab12Cd", 'm'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.entry + " " + c.kind);
    Sandbox s;
    s.writeInputs();
    kit_testing::makeDirs(s / "start/WORK");
    kit_testing::makeDirs(s / "home/u/papers");
    writeFile(s / "home/u/papers/thesis.txt", "chapter one");
    const std::string at = s / c.entry;
    const std::string dir = std::filesystem::path(at).parent_path();
    // A killed run's scratch beside it, which goes.
    const std::string stale =
        dir + "/." + std::filesystem::path(c.program.output).filename().string() + ".NEW-Ab12Cd";
    if (c.entry[0] == 'c') writeFile(stale, "a killed run's");
    std::optional<BindMount> mount;
    if (c.kind == 'm') {
      mount.emplace(s / "home/u/papers", at);
      if (!mount->mounted) {
        std::printf("no bind mount here (%s): case skipped\n", std::strerror(errno));
        continue;
      }
    } else if (c.kind == 'f') {
      writeFile(at, "the user's");
    } else if (c.kind == 'd') {
      kit_testing::makeDirs(at);
      writeFile(at + "/thesis.txt", "chapter one");
    } else if (c.kind == 'p') {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    } else if (c.kind == 'l') {
      std::filesystem::create_symlink(s / "nowhere", at);
    }
    const auto before = reliability::snapshot(s / "home");
    for (int run = 0; run < 2; ++run) {
      RunResult r = s.go({c.program.name, c.program.arg});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    EXPECT_GT(readFile(s / c.program.output).size(), 50u);
    EXPECT_FALSE(pathExists(stale));
    struct stat st;
    EXPECT_EQ(::lstat(at.c_str(), &st), 0);
    EXPECT_EQ(c.kind == 'm' || c.kind == 'd' ? S_IFDIR
              : c.kind == 'p'                ? S_IFIFO
              : c.kind == 'l'                ? S_IFLNK
                                             : S_IFREG,
              st.st_mode & S_IFMT);
    if (c.kind == 'f') {
      EXPECT_EQ(readFile(at), "the user's");
    }
    if (c.kind == 'd' || c.kind == 'm') {
      EXPECT_EQ(readFile(at + "/thesis.txt"), "chapter one");
    }
    EXPECT_TRUE(reliability::snapshot(s / "home") == before);
  }
}

// A run that finds its output's directory locked by another process (a run clearing what
// killed runs left there, one whose WORK it is) does not go on without its claim, which
// keeps other runs from taking its scratch for a killed run's: it waits, says so after a
// second on standard error, writes nothing meanwhile, and ends whole once the lock is gone;
// an interrupt ends the wait at once.
TEST(FreshFiles, ARunWaitsForTheLockOnItsOutputsDirectory) {
  for (bool interrupt : {false, true}) {
    for (const Program* p : {&kBrdpack, &kBrdpost}) {
      SCOPED_TRACE(std::string(p->name) + (interrupt ? " interrupted" : ""));
      Sandbox s;
      s.writeInputs();
      const std::string dir = s / outputDir(*p);
      int held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
      const auto before = listDir(dir);
      kit_testing::Running running = s.start({p->name, p->arg});
      // Until the run says it waits, however slow its start (a sanitizer build, a loaded
      // machine), and at most half a minute.
      const std::string err = *running.capture / "err";
      for (int tenth = 0;
           tenth < 300 && readFile(err).find("waiting for another run") == std::string::npos;
           ++tenth)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(listDir(dir), before);
      if (interrupt) ::kill(running.pid, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::close(held);
      RunResult r = kit_testing::finish(running);
      EXPECT_NE(r.err.find("waiting for another run"), std::string::npos) << r.err;
      if (interrupt) {
        EXPECT_EQ(r.status, 130) << r.out;
        EXPECT_EQ(listDir(dir), before);
      } else {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_GT(readFile(s / p->output).size(), 50u);
        EXPECT_EQ(leftovers(s, outputDir(*p)), std::vector<std::string>{});
      }
    }
  }
}

// A user's directory, which the scratch entries below are swapped for links to.
struct Victim {
  explicit Victim(const Sandbox& s) : dir(s / "home/u/papers") {
    kit_testing::makeDirs(dir);
    writeFile(dir + "/thesis.txt", "chapter one");
    writeFile(dir + "/budget.csv", "rent,500");
  }
  std::vector<std::string> files() const { return listDir(dir); }
  std::string dir;
};

// The scratch PKZIP left in WORK when a run was killed is swapped for a link to a user's
// directory right after the run first looks at it (the moment an attacker who writes into
// a shared WORK aims for): the link goes, the directory keeps every file.
TEST(FreshFiles, ScratchInWorkSwappedForALinkIsRemovedAsALink) {
  for (const Program* p : {&kBrdpack, &kDorpost}) {
    SCOPED_TRACE(p->name);
    Sandbox s;
    s.writeInputs();
    Victim victim(s);
    kit_testing::makeDirs(s / "start/WORK/.PKZIP-Ab12Cd");
    writeFile(s / "start/WORK/.PKZIP-Ab12Cd/zi123456", "half an archive");
    RunResult r =
        s.go({p->name, p->arg}, {"LD_PRELOAD=" + kit_testing::binDir() + "/../tests/libkitswap.so",
                                 "KIT_SWAP_SCRATCH=.PKZIP-=" + victim.dir});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(pathExists(s / "start/WORK/.PKZIP-Ab12Cd.moved")) << "the swap never happened";
    EXPECT_EQ(victim.files(), (std::vector<std::string>{"budget.csv", "thesis.txt"}));
    EXPECT_FALSE(std::filesystem::is_symlink(s / "start/WORK/.PKZIP-Ab12Cd"));
  }
}

}  // namespace
