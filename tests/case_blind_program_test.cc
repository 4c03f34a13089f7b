// The programs on a disk that ignores letter case, an exFAT and a FAT image loop-mounted as a
// USB stick is: the user's own `work` in any spelling is never taken for WORK, and a real WORK,
// the outputs, their scratch names, the host layer's rule for names in another case and the
// packing check hold as on the test machine's own disk. Skipped, with the reason, where the
// machine cannot mount such an image (not root, no loop device, no driver).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/path.h"
#include "testing/image_mount.h"
#include "testing/scoped.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::ImageKind;
using kit_testing::ImageMount;
using kit_testing::listDir;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::kBrdpack;
using reliability::kBrdpost;
using reliability::kDorpack;
using reliability::kDorpost;
using reliability::Program;
using reliability::Sandbox;

const Program kPrograms[] = {kBrdpack, kDorpack, kBrdpost, kDorpost};

// True once `check` holds, tried for up to five seconds.
template <class Check>
bool soon(Check check) {
  for (int i = 0; i < 250; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

struct OnCaseBlindDisk : ::testing::TestWithParam<ImageKind> {
  std::unique_ptr<ImageMount> disk;
  std::optional<Sandbox> s;

  void SetUp() override {
    disk = std::make_unique<ImageMount>(GetParam());
    if (!disk->mounted())
      GTEST_SKIP() << "no " << kit_testing::imageKindName(GetParam()) << " mount: " << disk->why();
    // The sandbox, start directory and drive C: alike, lies on the mounted disk.
    kit_testing::ScopedEnv tmpdir("TMPDIR", disk->path().c_str());
    s.emplace();
    reliability::writeInputs(*s, 3);
    kit_testing::writeReaderConfig(*s / "kest/KESTRL.CFG", "JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1);
  }
  // The FUSE FAT driver loses a file that is removed while open and fails a write that
  // extends a file written again at an earlier offset, as zip does both: PKZIP runs on a FAT
  // mount only where the kernel makes it. PKUNZIP runs under either driver.
  bool zipRuns() const { return disk->driver() != "fusefat"; }
  void TearDown() override {
    s.reset();  // the files go before the disk does
    disk.reset();
  }
  RunResult go(const Program& p) { return s->go({p.name, p.arg}); }
  // The start directory as the programs see it from inside.
  std::string startDir() const { return std::filesystem::canonical(*s / "start"); }
};

// The user's folder in any spelling but WORK: one line naming it, status 3, the folder byte
// for byte, no WORK made beside it and no output written, for each program.
TEST_P(OnCaseBlindDisk, TheUsersWorkIsNeverEnteredPackedOrRemoved) {
  const auto inputs = s->inputs();
  for (const char* spelling : {"work", "Work", "wORK"}) {
    const std::string mine = *s / (std::string("start/") + spelling);
    kit_testing::makeDirs(mine + "/drafts");
    writeFile(mine + "/letter.txt", "Dear board,");
    writeFile(mine + "/drafts/notes.txt", "draft");
    const auto before = reliability::snapshot(mine);
    for (const Program& p : kPrograms) {
      SCOPED_TRACE(std::string(p.name) + " beside " + spelling);
      RunResult r = go(p);
      EXPECT_EQ(r.status, 3) << r.out << r.err;
      EXPECT_EQ(r.out, "Your folder " + startDir() + "/" + spelling +
                           " stands where WORK would go: rename it, or start " + p.name +
                           " from another directory\n");
      EXPECT_TRUE(reliability::snapshot(mine) == before);
      EXPECT_EQ(listDir(*s / "start"), std::vector<std::string>{spelling});
      EXPECT_TRUE(s->inputs() == inputs);  // the earlier outputs among them
    }
    std::filesystem::remove_all(mine);
  }
}

// Gives an entry another spelling; on such a disk a rename to the same name in another case
// does nothing, so it goes through a name of its own.
void respell(const std::string& from, const std::string& to) {
  std::filesystem::rename(from, from + ".respelled");
  std::filesystem::rename(from + ".respelled", to);
}

// A real WORK: what the user put into it is packed (or, by a reply converter, left there),
// and every program's output is what it is on the test machine's own disk. The runs meet
// their names in another case: inputs spelled otherwise are found, an earlier output in lower
// case is replaced in place (one entry, never two), scratch that a killed run left in either
// case goes, and nothing of a run's own stays beside the outputs.
TEST_P(OnCaseBlindDisk, ARealWorkAndTheRunsNamesHoldAsOnAnyDisk) {
  Sandbox home;  // on the machine's own disk, for the outputs to compare with
  reliability::writeInputs(home, 3);
  kit_testing::makeDirs(*s / "start/WORK");
  writeFile(*s / "start/WORK/BULLETIN.TXT", "for the packet");
  if (zipRuns()) {
    RunResult first = go(kBrdpack);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(s->members(*s / kBrdpack.output).count("BULLETIN.TXT"), 1u);
    EXPECT_FALSE(pathExists(*s / "start/WORK"));
  } else {
    RunResult first = go(kDorpost);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(listDir(*s / "start/WORK"), std::vector<std::string>{"BULLETIN.TXT"});
    std::filesystem::remove_all(*s / "start/WORK");
  }

  respell(*s / "kest/KESTRL.CFG", *s / "kest/kestrl.cfg");
  respell(*s / "c/MAIL/MYBOARD.CAP", *s / "c/MAIL/MyBoard.Cap");
  respell(*s / "c/MAIL/MYDOOR.ZIP", *s / "c/MAIL/mydoor.zip");
  respell(*s / "c/REPLY/MYBOARD.REP", *s / "c/REPLY/myboard.rep");
  respell(*s / "c/REPLY/MYDOOR.REP", *s / "c/REPLY/MyDoor.Rep");
  for (const Program& p : kPrograms) {
    if (reliability::isPacket(p) && !zipRuns()) continue;
    SCOPED_TRACE(p.name);
    ASSERT_EQ(home.go({p.name, p.arg}).status, 0);
    const auto wanted = reliability::contents(home, p);
    const std::string output = p.output;
    const std::string dir = output.substr(0, output.rfind('/'));
    const std::string name = output.substr(dir.size() + 1);
    std::filesystem::remove(*s / output);
    writeFile(*s / (dir + "/" + host::foldedName(name)), "the earlier output");
    writeFile(*s / (dir + "/." + name + ".NEW-a1B2c3"), "half an output");
    writeFile(*s / (dir + "/." + host::foldedName(name) + ".new"), "half an output");
    RunResult r = go(p);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(reliability::contents(*s, p) == wanted);
    int entries = 0;
    for (const std::string& entry : listDir(*s / dir))
      entries += host::sameNameIgnoringCase(entry, name);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(reliability::leftovers(*s, dir), std::vector<std::string>{});
    EXPECT_EQ(listDir(*s / "start"), std::vector<std::string>{});
  }
}

// The checks that stand between a run and the user's files work there too: a WORK held by a
// run in another terminal is not shared; a packet that PKZIP built without one of WORK's
// files is refused, the earlier packet kept.
TEST_P(OnCaseBlindDisk, TheLockOnWorkAndThePackingCheckHold) {
  const std::string earlier = readFile(*s / kBrdpack.output);
  kit_testing::makeDirs(*s / "start/WORK");
  int held = ::open((*s / "start/WORK").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  RunResult second = go(kDorpost);
  ::close(held);
  EXPECT_EQ(second.status, 3) << second.out << second.err;
  EXPECT_EQ(reliability::lastLine(second.out), "WORK is in use by another run");
  EXPECT_FALSE(pathExists(*s / kDorpost.output));
  EXPECT_EQ(go(kDorpost).status, 0);
  // The packing check after a PKZIP of the test's is the command path's.
  if (!zipRuns() || !kit_testing::onCommandPath()) return;

  const std::string pkzip = kit_testing::binDir() + "/PKZIP";
  s->fakeProgram("PKZIP", "'" + pkzip + "' \"$@\" || exit\nzip -q -d \"$2\" PERSONAL.NDX\n");
  // A file of the user's, which PKZIP moved into the refused packet, is back in WORK: where
  // the disk makes no links, the packer held a copy of it.
  kit_testing::makeDirs(*s / "start/WORK");
  writeFile(*s / "start/WORK/NOTES.TXT", "mine");
  RunResult cut = s->go({"BRDPACK", "MYBOARD"}, {s->fakePath()});
  EXPECT_EQ(cut.status, 4) << cut.out << cut.err;
  EXPECT_EQ(reliability::lastLine(cut.out), "Error ZIPping the file C:\\MAIL\\MYBOARD.QWK");
  EXPECT_EQ(readFile(*s / kBrdpack.output), earlier);
  EXPECT_EQ(readFile(*s / "start/WORK/NOTES.TXT"), "mine");
  EXPECT_EQ(go(kBrdpack).status, 0);
  EXPECT_EQ(s->members(*s / kBrdpack.output)["NOTES.TXT"], "mine");
}

// The mount goes with the test, however the test ends: at the end of its scope, and when the
// process that made it is killed outright (its mount namespace and FUSE driver die with it),
// the loop device is left free.
TEST_P(OnCaseBlindDisk, TheMountGoesWhenItsTestEnds) {
  const std::string device = disk->device();
  const std::string point = disk->path();
  s.reset();
  disk.reset();
  EXPECT_TRUE(soon([&] { return !kit_testing::loopDeviceBound(device); })) << device;
  EXPECT_EQ(listDir(point), std::vector<std::string>{});

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ImageMount killed(GetParam());
    std::string name = killed.mounted() ? killed.device() : "";
    (void)!::write(pipe[1], name.data(), name.size());
    ::close(pipe[1]);
    ::kill(::getpid(), SIGKILL);
  }
  ::close(pipe[1]);
  char name[64] = {};
  ASSERT_GT(::read(pipe[0], name, sizeof name - 1), 0);
  ::close(pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(soon([&] { return !kit_testing::loopDeviceBound(name); })) << name;
}

std::string kindName(const ::testing::TestParamInfo<ImageKind>& info) {
  return kit_testing::imageKindName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Disks, OnCaseBlindDisk,
                         ::testing::Values(ImageKind::kExfat, ImageKind::kFat), kindName);

}  // namespace
