// The user's own files in WORK on every way a run ends: a packer that fails or is stopped
// after PKZIP moved them, a file the user may not read, a run killed outright.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability_kit.h"

namespace {

namespace fs = std::filesystem;
using kit_testing::listDir;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::Sandbox;
using Files = std::map<std::string, std::string>;

// The user's files, by name, as they are put into WORK.
const Files kMine = {{"NOTES.TXT", "my notes\r\n"}, {"LETTER TO MUM.TXT", "Dear Mum,\r\n"}};

void putMine(const Sandbox& s) {
  kit_testing::makeDirs(s / "start/WORK");
  for (const auto& [name, bytes] : kMine) writeFile(s / ("start/WORK/" + name), bytes);
}

// The files of WORK by name, hidden ones too.
Files workFiles(const Sandbox& s) {
  Files found;
  for (const std::string& name : listDir(s / "start/WORK"))
    if (fs::is_regular_file(s / ("start/WORK/" + name)))
      found[name] = readFile(s / ("start/WORK/" + name));
  return found;
}

// True when `packet` holds each of the user's files byte for byte.
bool holdsMine(const Sandbox& s, const std::string& packet) {
  Files members = s.members(s / packet);
  for (const auto& [name, bytes] : kMine)
    if (members.count(name) == 0 || members[name] != bytes) return false;
  return true;
}

bool waitFor(const std::string& path) {
  for (int i = 0; i < 2000 && !pathExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pathExists(path);
}

struct Packer {
  const char* name;
  const char* arg;
  const char* packet;
};
const Packer kPackers[] = {{"BRDPACK", "MYBOARD", "c/MAIL/MYBOARD.QWK"},
                           {"DORPACK", "MYDOOR", "c/MAIL/MYDOOR.QWK"}};

// PKZIP moves the user's files into the scratch packet; the run then fails and deletes that
// packet: its files are back in WORK, and the next run packs them.
TEST(WorkFiles, APackerThatFailsAfterPkzipLeavesTheUserFilesInWork) {
  for (const Packer& p : kPackers) {
    SCOPED_TRACE(p.name);
    Sandbox s;
    s.writeInputs();
    putMine(s);
    // A directory at the packet's name: the packing cannot replace it.
    fs::remove(s / p.packet);
    kit_testing::makeDirs(s / p.packet);
    RunResult r = s.go({p.name, p.arg});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out),
              std::string("Error ZIPping the file C:\\MAIL\\") + p.arg + ".QWK");
    EXPECT_TRUE(workFiles(s) == kMine);
    fs::remove(s / p.packet);
    r = s.go({p.name, p.arg});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(holdsMine(s, p.packet));
    EXPECT_EQ(listDir(s / "start/WORK"), std::vector<std::string>{});
  }
}

// A file the user may not read is left out and named; it fails neither this run nor the
// next. Root reads anything, so as root the program runs as "nobody".
TEST(WorkFiles, AFileThatCannotBeReadIsNamedAndStays) {
  bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
  Sandbox s;
  s.writeInputs();
  putMine(s);
  writeFile(s / "start/WORK/PRIVATE.TXT", "not for the packet");
  fs::permissions(s / "start/WORK/PRIVATE.TXT", fs::perms::none);
  for (auto& e : fs::recursive_directory_iterator(s.tmp.path)) {
    if (e.path().filename() == "PRIVATE.TXT") continue;
    fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(s.tmp.path, fs::perms::all, fs::perm_options::add);
  if (root) {
    ASSERT_EQ(::chown((s / "start/WORK/PRIVATE.TXT").c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> argv;
  if (root) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(reliability::program("BRDPACK"));
  argv.push_back("MYBOARD");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run == 1) putMine(s);
    RunResult r = s.go(argv);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out),
              "Not in the packet, cannot be read in WORK: PRIVATE.TXT");
    EXPECT_NE(r.err.find("PRIVATE.TXT: Permission denied"), std::string::npos) << r.err;
    EXPECT_TRUE(holdsMine(s, "c/MAIL/MYBOARD.QWK"));
    EXPECT_EQ(s.members(s / "c/MAIL/MYBOARD.QWK").count("PRIVATE.TXT"), 0u);
    EXPECT_EQ(listDir(s / "start/WORK"), std::vector<std::string>{"PRIVATE.TXT"});
    // Readable for the moment of the check, which a test run by a user other than root needs.
    fs::permissions(s / "start/WORK/PRIVATE.TXT", fs::perms::owner_read);
    EXPECT_EQ(readFile(s / "start/WORK/PRIVATE.TXT"), "not for the packet");
    fs::permissions(s / "start/WORK/PRIVATE.TXT", fs::perms::none);
  }
}

// A stand-in for the kit's `archiver` that does the real work, then stays, its process id in
// the file `marker`: the run is stopped (SIGINT) or killed outright (SIGKILL to its group)
// while the interpreter still runs.
void stayingArchiver(Sandbox& s, const std::string& archiver, const std::string& marker) {
  s.fakeProgram(archiver, "'" + reliability::program(archiver) + "' \"$@\"\necho $$ > '" +
                              (s / (marker + ".new")) + "'\nmv '" + (s / (marker + ".new")) +
                              "' '" + (s / marker) + "'\nexec sleep 30\n");
}

void slowPkzip(Sandbox& s) {
  stayingArchiver(s, "PKZIP", "zipped");
}

// Runs `program` until its staying archiver has done its work, then kills the run's group, and
// the stand-in, which is no archiver of the kit's, that would end with its run.
void killOnceStayed(Sandbox& s, const char* program, const char* arg, const std::string& marker) {
  kit_testing::Running running = s.start({program, arg}, {s.fakePath()});
  ASSERT_TRUE(waitFor(s / marker));
  ::kill(-running.pid, SIGKILL);
  kit_testing::finish(running);
  ::kill(std::stoi(readFile(s / marker)), SIGKILL);
}

TEST(WorkFiles, AnInterruptAfterPkzipLeavesTheUserFilesInWork) {
  KIT_COMMAND_PATH_ONLY("holds the run in a slow PKZIP of the test's");
  for (const Packer& p : kPackers) {
    SCOPED_TRACE(p.name);
    Sandbox s;
    s.writeInputs();
    putMine(s);
    slowPkzip(s);
    const std::string earlier = readFile(s / p.packet);
    kit_testing::Running running = s.start({p.name, p.arg}, {s.fakePath()});
    ASSERT_TRUE(waitFor(s / "zipped"));
    ::kill(-running.pid, SIGINT);
    RunResult r = kit_testing::finish(running);
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_TRUE(workFiles(s) == kMine);
    EXPECT_EQ(readFile(s / p.packet), earlier);
  }
}

TEST(WorkFiles, ARunKilledAfterPkzipLosesNoUserFile) {
  KIT_COMMAND_PATH_ONLY("holds the run in a slow PKZIP of the test's");
  for (const Packer& p : kPackers) {
    SCOPED_TRACE(p.name);
    Sandbox s;
    s.writeInputs();
    putMine(s);
    slowPkzip(s);
    killOnceStayed(s, p.name, p.arg, "zipped");
    // The next run, of either packer, takes what the killed one held back into its packet.
    RunResult r = s.go({"BRDPACK", "MYBOARD"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(holdsMine(s, "c/MAIL/MYBOARD.QWK"));
    EXPECT_EQ(listDir(s / "start/WORK"), std::vector<std::string>{});
  }
}

// A converter stopped by a signal of its own (kill PID) once PKUNZIP has written but not yet
// ended: what it wrote goes with the run, as when the signal stops the unpacking itself.
TEST(WorkFiles, AStopWhileTheUnpackingEndsRemovesWhatItWrote) {
  KIT_COMMAND_PATH_ONLY("holds the run in a PKUNZIP of the test's");
  const struct {
    const char* name;
    const char* arg;
  } stopped[] = {{"BRDPOST", "MYBOARD"}, {"DORPOST", "MYDOOR"}, {"DORPACK", "MYDOOR"}};
  for (const auto& p : stopped) {
    SCOPED_TRACE(p.name);
    Sandbox s;
    s.writeInputs();
    putMine(s);
    stayingArchiver(s, "PKUNZIP", "unzipped");
    kit_testing::Running running = s.start({p.name, p.arg}, {s.fakePath()});
    ASSERT_TRUE(waitFor(s / "unzipped"));
    ::kill(running.pid, SIGTERM);
    RunResult r = kit_testing::finish(running);
    ::kill(std::stoi(readFile(s / "unzipped")), SIGKILL);
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_TRUE(workFiles(s) == kMine);
  }
}

}  // namespace

// An archive that holds a member of the same name as a file of the user's in WORK: the member
// is left out and named, the user's file neither replaced nor removed; a reply packet's
// other members still go when the run ends.
TEST(WorkFiles, AMemberNamedAsAUserFileIsLeftOutAndNamed) {
  Sandbox s;
  s.writeInputs();
  const std::string msg =
      reliability::messageFile({reliability::replyBlocks("SYSOP", "Test", 0, "Hello")});
  writeFile(s / "c/REPLY/MYBOARD.REP",
            reliability::makeZip(
                {{"MYBOARD.MSG", msg}, {"notes.txt", "theirs"}, {"EXTRA.TXT", "extra"}}));
  writeFile(s / "c/MAIL/MYDOOR.ZIP",
            reliability::makeZip({{"MYDOOR.TXT", reliability::doorCapture(2)},
                                  {"NOTES.TXT", "the door's"},
                                  {"BULLETIN.TXT", "news"}}));
  putMine(s);
  RunResult r = s.go({"BRDPOST", "MYBOARD"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(reliability::lastLine(r.out),
            "Not unpacked from C:\\REPLY\\MYBOARD.REP, a file in WORK has the name: notes.txt");
  EXPECT_TRUE(workFiles(s) == kMine);

  r = s.go({"DORPACK", "MYDOOR"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(reliability::lastLine(r.out),
            "Not unpacked from C:\\MAIL\\MYDOOR.ZIP, a file in WORK has the name: NOTES.TXT");
  // The user's files travel, the door's other members too, the one of the user's name not.
  Files packet = s.members(s / "c/MAIL/MYDOOR.QWK");
  EXPECT_TRUE(holdsMine(s, "c/MAIL/MYDOOR.QWK"));
  EXPECT_EQ(packet["BULLETIN.TXT"], "news");
  EXPECT_EQ(listDir(s / "start/WORK"), std::vector<std::string>{});
}

// A PKUNZIP that marks that it started, then waits for the file "go" before it does the real
// work: the test acts on WORK while the run unpacks.
void heldPkunzip(Sandbox& s) {
  s.fakeProgram("PKUNZIP", "touch '" + (s / "unzipping") + "'\nwhile [ ! -e '" + (s / "go") +
                               "' ]; do sleep 0.01; done\nexec '" +
                               reliability::program("PKUNZIP") + "' \"$@\"\n");
}

// What counts as unpacked is what the unpacking wrote: a file saved into WORK meanwhile
// stays, and one the user edits during a run that is then interrupted keeps the edit.
TEST(WorkFiles, FilesTheUserSavesOrEditsDuringARunStay) {
  KIT_COMMAND_PATH_ONLY("holds the run in a PKUNZIP of the test's");
  for (bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "to its end");
    Sandbox s;
    s.writeInputs();
    putMine(s);
    heldPkunzip(s);
    kit_testing::Running running = s.start({"BRDPOST", "MYBOARD"}, {s.fakePath()});
    ASSERT_TRUE(waitFor(s / "unzipping"));
    writeFile(s / "start/WORK/SAVED.TXT", "saved meanwhile");
    writeFile(s / "start/WORK/NOTES.TXT", "my notes, edited\r\n");
    if (interrupted) ::kill(-running.pid, SIGINT);
    writeFile(s / "go", "");
    RunResult r = kit_testing::finish(running);
    EXPECT_EQ(r.status, interrupted ? 130 : 0) << r.out << r.err;
    Files expected = kMine;
    expected["SAVED.TXT"] = "saved meanwhile";
    expected["NOTES.TXT"] = "my notes, edited\r\n";
    EXPECT_TRUE(workFiles(s) == expected);
  }
}

// A run killed outright after its unpacking: the next run that takes WORK removes what the
// killed one unpacked, and packs only its own files and the user's. Members at the run's own
// hidden names (a forged list of what it unpacked, a file where its kept files go) are never
// unpacked, so they cannot hide the killed run's files from the next one.
TEST(WorkFiles, WhatAKilledRunUnpackedNeverTravels) {
  KIT_COMMAND_PATH_ONLY("holds the run in a PKUNZIP of the test's");
  const struct {
    const char* name;
    const char* arg;
  } killed[] = {{"DORPACK", "MYDOOR"}, {"BRDPOST", "MYBOARD"}, {"DORPOST", "MYDOOR"}};
  for (const auto& k : killed) {
    SCOPED_TRACE(k.name);
    Sandbox s;
    s.writeInputs();
    writeFile(s / "c/MAIL/MYDOOR.ZIP",
              reliability::makeZip({{"MYDOOR.TXT", reliability::doorCapture(2)},
                                    {"NOTES.TXT", "the door's"},
                                    {"BULLETIN.TXT", "news"},
                                    {".UNPACKED", "forged"},
                                    {"sub/.kept", "in the way"}}));
    putMine(s);
    // PKUNZIP unpacks, then stays until it is killed with the run.
    stayingArchiver(s, "PKUNZIP", "unzipped");
    killOnceStayed(s, k.name, k.arg, "unzipped");
    RunResult r = s.go({"BRDPACK", "MYBOARD"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Files packet = s.members(s / "c/MAIL/MYBOARD.QWK");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : packet) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"000.NDX", "CONTROL.DAT", "LETTER TO MUM.TXT",
                                               "MESSAGES.DAT", "NOTES.TXT", "PERSONAL.NDX"}));
    EXPECT_TRUE(holdsMine(s, "c/MAIL/MYBOARD.QWK"));
    EXPECT_EQ(listDir(s / "start/WORK"), std::vector<std::string>{});
  }
}

// A listing of WORK cut by a read error: the run fails before it removes anything, and every
// file of the user's stays.
TEST(WorkFiles, AListingOfWorkCutByAReadErrorRemovesNothing) {
  const struct {
    const char* name;
    const char* arg;
    int status;
    const char* lastLine;
  } cases[] = {{"BRDPOST", "MYBOARD", 8, "Unable to open CONTROL.DAT"},
               {"DORPACK", "MYDOOR", 5, "Error openning the file MYDOOR.TXT"},
               {"BRDPACK", "MYBOARD", 4, "Error ZIPping the file C:\\MAIL\\MYBOARD.QWK"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox s;
    s.writeInputs();
    putMine(s);
    Files mine = kMine;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) {
      mine[name] = std::string("the user's ") + name;
      writeFile(s / ("start/WORK/" + std::string(name)), mine[name]);
    }
    const auto before = s.inputs();
    RunResult r = s.go({c.name, c.arg}, {"KIT_CUT_DIR=*/start/WORK", "KIT_CUT_DIR_AFTER=3"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out), c.lastLine);
    // BRDPACK leaves its packet files beside them, as after any failure.
    Files work = workFiles(s);
    for (const auto& [name, bytes] : mine) EXPECT_EQ(work[name], bytes) << name;
    EXPECT_TRUE(s.inputs() == before);
  }
}
