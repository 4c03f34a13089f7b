// A name whose second character is a colon but whose first is no letter names no drive: the
// file is looked for and written where a plain name's would be, and nothing of the run stays
// in WORK to travel in the next packet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support.h"

namespace {

using kit_testing::listDir;
using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;

TEST(DriveNameProgram, AColonBehindANonLetterIsPartOfTheName) {
  // No configured directory: a plain name is a file of the start directory.
  kit_testing::Sandbox s(0, "");
  const std::string capture = kit_testing::fixture("brdpack", "MYBOARD.CAP");
  writeFile(s.tmp / "start/`:BOARD.CAP", capture);
  writeFile(s.tmp / "start/OTHER.CAP", capture);
  RunResult r = s.go({"BRDPACK", "`:board"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(s.tmp / "start/`:BOARD.CAP"), capture);
  EXPECT_TRUE(listDir(s.tmp / "start/WORK").empty());
  EXPECT_EQ(s.unpack(s.tmp / "start/`:BOARD.QWK", "first"),
            (std::vector<std::string>{"000.NDX", "005.NDX", "CONTROL.DAT", "MESSAGES.DAT",
                                      "PERSONAL.NDX"}));
  // The next run's packet holds its own files alone.
  r = s.go({"BRDPACK", "other"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(s.unpack(s.tmp / "start/OTHER.QWK", "second"),
            s.unpack(s.tmp / "start/`:BOARD.QWK", "first"));
  EXPECT_TRUE(pathExists(s.tmp / "start/`:BOARD.QWK"));
}

}  // namespace
