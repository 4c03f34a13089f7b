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
// scratch file being written by another run is never taken away.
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
  kit_testing::makeDirs(tmp / "REPLY/.myboard.pcb.new-Zz9");
  writeFile(tmp / "REPLY/.myboard.pcb.new-Zz9/half", "half");
  ASSERT_EQ(::symlink((tmp / "REPLY").c_str(), (tmp / "REPLY/.MYBOARD.PCB.NEW-link").c_str()), 0);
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
  EXPECT_EQ(listDir(tmp / "REPLY"),
            (std::vector<std::string>{".MYBOARD.PCB.NEWER", ".MYDOOR.ZPM.NEW-abc", "MYBOARD.PCB"}));
}

}  // namespace
