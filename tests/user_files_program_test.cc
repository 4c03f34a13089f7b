// The programs run where a user keeps files of their own: a `work` directory beside the
// scratch directory `WORK` in the start directory, and captures and packets in host
// directories while Kestrel's configuration names DOS drives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/reliability_kit.h"

namespace {

using kit_testing::listDir;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::Sandbox;

// A directory spelled `work` or `Work` is the user's: the run makes and removes its own
// `WORK` beside it and packs nothing of it. What the user put into `WORK` itself is packed.
TEST(UserFiles, AWorkDirectoryInAnotherCaseIsNeverTakenForWork) {
  for (const char* program : {"BRDPACK", "DORPACK"}) {
    for (const char* spelling : {"work", "Work"}) {
      SCOPED_TRACE(std::string(program) + " beside " + spelling);
      Sandbox s;
      s.writeInputs();
      kit_testing::writeReaderConfig(s / "kest/KESTRL.CFG", "JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1);
      const std::string mine = s / ("start/" + std::string(spelling));
      kit_testing::makeDirs(mine + "/drafts");
      writeFile(mine + "/thesis.txt", "chapter one");
      writeFile(mine + "/budget.csv", "rent,500");
      writeFile(mine + "/drafts/notes.txt", "draft");
      const auto before = reliability::snapshot(mine);

      bool packed = std::string(program) == "BRDPACK";
      RunResult r = s.go({program, packed ? "MYBOARD" : "MYDOOR"});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(reliability::snapshot(mine) == before);
      // WORK was made beside it and removed after the run, as configured.
      EXPECT_EQ(listDir(s / "start"), std::vector<std::string>{spelling});
      auto members = s.members(s / (packed ? "c/MAIL/MYBOARD.QWK" : "c/MAIL/MYDOOR.QWK"));
      EXPECT_EQ(members.count("MESSAGES.DAT"), 1u);
      for (const char* theirs : {"thesis.txt", "budget.csv", "notes.txt"})
        EXPECT_EQ(members.count(theirs), 0u) << theirs;
    }
  }

  Sandbox s;
  s.writeInputs();
  kit_testing::makeDirs(s / "start/work");
  writeFile(s / "start/work/thesis.txt", "chapter one");
  kit_testing::makeDirs(s / "start/WORK");
  writeFile(s / "start/WORK/BULLETIN.TXT", "for the packet");
  RunResult r = s.go({"BRDPACK", "MYBOARD"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto members = s.members(s / "c/MAIL/MYBOARD.QWK");
  EXPECT_EQ(members["BULLETIN.TXT"], "for the packet");
  EXPECT_EQ(members.count("thesis.txt"), 0u);
  EXPECT_EQ(readFile(s / "start/work/thesis.txt"), "chapter one");
}

// With drive C: mapped and the configured directories on it, an argument in a host
// directory names that directory, for every program: the inputs are read there and the
// output is written beside them, and no drive is put in front of it.
TEST(UserFiles, HostPathArgumentsTakeNoDriveFromTheConfiguration) {
  Sandbox s;
  s.writeInputs();
  kit_testing::makeDirs(s / "captures");
  kit_testing::makeDirs(s / "replies");
  writeFile(s / "captures/myboard.cap", readFile(s / "c/MAIL/MYBOARD.CAP"));
  writeFile(s / "captures/mydoor.zip", readFile(s / "c/MAIL/MYDOOR.ZIP"));
  for (const char* name : {"MYBOARD.REP", "MYDOOR.REP"})
    writeFile(s / ("replies/" + std::string(name)), readFile(s / ("c/REPLY/" + std::string(name))));
  for (const char* name : {"MYBOARD.QWK", "MYDOOR.QWK"})
    writeFile(s / ("replies/" + std::string(name)), readFile(s / ("c/MAIL/" + std::string(name))));
  // The same names on the drive, to tell the two apart.
  const auto onDrive = reliability::snapshot(s / "c");

  struct Case {
    std::vector<std::string> argv;
    std::string output;
    std::vector<std::string> onDriveArgv;
    std::string onDriveOutput;
  } cases[] = {
      {{"BRDPACK", s / "captures/myboard.cap"},
       "captures/MYBOARD.QWK",
       {"BRDPACK", "MYBOARD"},
       "c/MAIL/MYBOARD.QWK"},
      {{"DORPACK", s / "captures/mydoor.zip"},
       "captures/MYDOOR.QWK",
       {"DORPACK", "MYDOOR"},
       "c/MAIL/MYDOOR.QWK"},
      {{"BRDPOST", "/E", s / "replies/MYBOARD"},
       "replies/MYBOARD.PCB",
       {"BRDPOST", "/E", "MYBOARD"},
       "c/REPLY/MYBOARD.PCB"},
      {{"DORPOST", s / "replies/mydoor"},
       "replies/MYDOOR.ZPM",
       {"DORPOST", "MYDOOR"},
       "c/REPLY/MYDOOR.ZPM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    RunResult r = s.go(c.argv);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(pathExists(s / c.output));
  }
  EXPECT_TRUE(reliability::snapshot(s / "c") == onDrive);
  // The same as what the DOS names make on the drive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onDriveArgv[0]);
    ASSERT_EQ(s.go(c.onDriveArgv).status, 0);
    if (c.output.back() == 'K')
      EXPECT_TRUE(s.members(s / c.output) == s.members(s / c.onDriveOutput));
    else
      EXPECT_EQ(readFile(s / c.output), readFile(s / c.onDriveOutput));
  }

  // A missing one is named as the host has it.
  RunResult missing = s.go({"BRDPACK", s / "captures/other.cap"});
  EXPECT_EQ(missing.status, 5) << missing.out;
  EXPECT_EQ(reliability::lastLine(missing.out),
            "Error openning the file " + (s / "captures/OTHER.CAP"));
}

}  // namespace
