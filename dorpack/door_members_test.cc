/*
 * Pins the notice's exact wording for a short list, control bytes shown as '?', and its bounded
 * length for a long one.
 */
#include "dorpack/door_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NotWholeLine, NamesTheMembersOnOneLineCutWhenLong) {
  EXPECT_EQ(
      notWholeLine("C:\\MAIL\\MYDOOR.ZIP", {"BULLETIN.TXT", "bad\nname"}),
      "Not in the packet, not unpacked whole from C:\\MAIL\\MYDOOR.ZIP: BULLETIN.TXT bad?name\n");
  std::vector<std::string> many(5000, "MEMBER.TXT");
  std::string line = notWholeLine("C:\\MAIL\\MYDOOR.ZIP", many);
  // The 62-byte opening plus nine 11-byte names reaches 161, past the 160 cutoff; " and 4991 more"
  // and the newline make 176.
  EXPECT_LT(line.size(), 200u);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_NE(line.find(" MEMBER.TXT and "), std::string::npos) << line;
  EXPECT_NE(line.find(" more\n"), std::string::npos) << line;
}

}  // namespace
