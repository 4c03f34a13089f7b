#include "host/scratch_beside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::listDir;
using kit_testing::TempDir;
using kit_testing::writeFile;

// Names are drawn anew for every run and never stand in the directory; what killed runs
// left of the family goes only when no other run holds a claim on the directory, so a
// scratch file being written by another run is never taken away. Only regular files named
// as runs name them go: a name in another letter case, a directory or a link stays.
TEST(ScratchBeside, StaleScratchGoesOnlyWhenNoOtherRunIsThere) {
  TempDir tmp;
  kit_testing::ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  const std::string family = "Q:\\REPLY\\.MYBOARD.PCB.NEW";
  kit_testing::makeDirs(tmp / "REPLY");

  host::ScratchBeside running;
  running.claim(family);
  std::string name = running.freshName();
  EXPECT_EQ(name.rfind(family + "-", 0), 0u) << name;
  EXPECT_NE(running.freshName(), name);
  std::string live = name.substr(name.rfind('\\') + 1);
  writeFile(tmp / ("REPLY/" + live), "being written");
  writeFile(tmp / "REPLY/.MYBOARD.PCB.NEW", "a killed run's");
  writeFile(tmp / "REPLY/.MYBOARD.PCB.NEW-Ab12Cd", "a killed run's too");
  // Not a run's: another letter case, a directory, a link, other letters.
  writeFile(tmp / "REPLY/.myboard.pcb.new-backup", "the user's");
  kit_testing::makeDirs(tmp / "REPLY/.MYBOARD.PCB.NEW-Zz9Zz9");
  writeFile(tmp / "REPLY/.MYBOARD.PCB.NEW-Zz9Zz9/half", "the user's");
  KIT_SYMLINK_OR_SKIP((tmp / "REPLY").c_str(), (tmp / "REPLY/.MYBOARD.PCB.NEW-linkit").c_str());
  writeFile(tmp / "REPLY/.MYBOARD.PCB.NEW-a.b.cd", "the user's");
  // Beside it, not of the family: another output's scratch and the output itself.
  writeFile(tmp / "REPLY/.MYBOARD.PCB.NEWER", "not of the family");
  writeFile(tmp / "REPLY/.MYDOOR.ZPM.NEW-abc", "another output's");
  writeFile(tmp / "REPLY/MYBOARD.PCB", "the output");

  const std::vector<std::string> all = listDir(tmp / "REPLY");
  {
    host::ScratchBeside second;
    second.claim(family);
    EXPECT_EQ(listDir(tmp / "REPLY"), all);
  }
  running.release();
  host::ScratchBeside alone;
  alone.claim(family);
  EXPECT_EQ(
      listDir(tmp / "REPLY"),
      (std::vector<std::string>{".MYBOARD.PCB.NEW-Zz9Zz9", ".MYBOARD.PCB.NEW-a.b.cd",
                                ".MYBOARD.PCB.NEW-linkit", ".MYBOARD.PCB.NEWER",
                                ".MYDOOR.ZPM.NEW-abc", ".myboard.pcb.new-backup", "MYBOARD.PCB"}));
  EXPECT_EQ(listDir(tmp / "REPLY/.MYBOARD.PCB.NEW-Zz9Zz9"), std::vector<std::string>{"half"});
}

}  // namespace
