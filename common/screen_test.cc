/*
 * Runs a whole screen, from banner through counts to either a normal end or a failure, and
 * compares the captured bytes for plain and smart consoles.
 */
#include "common/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/captured_screen.h"

namespace {
enum class TestStatus { kIndexFile = 7 };
}  // namespace
// Specialised outside the unnamed namespace, as the language requires for a template declared at
// global scope.
template <>
inline constexpr bool kIsStatusEnum<TestStatus> = true;

namespace {

// The label fills columns 1 to 29 and column 30 stays blank, so the count starts at 31.
const ScreenInfo kInfo = {"BRDPACK 1.02", "Number of messages processed:", 31};

std::string shown(bool smart, int count, bool fail) {
  kit_testing::CapturedScreen out(kInfo, smart);
  Screen& screen = out.screen;
  screen.showBanner();
  for (int i = 1; i <= count; ++i) screen.showCount(i);
  if (fail) {
    try {
      failRun(screen, TestStatus::kIndexFile, "Error creating index file %s\n", "001.NDX");
    } catch (const RunFailure& f) {
      EXPECT_EQ(f.status, 7);
    }
  } else {
    screen.endCount();
  }
  return out.shown();
}

TEST(Screen, PlainConsoleWritesTheCountOnceAndNoControlBytes) {
  std::string s = shown(false, 3, true);
  EXPECT_EQ(s.find('\x1b'), std::string::npos);
  EXPECT_NE(s.find("BRDPACK 1.02\n"), std::string::npos);
  EXPECT_NE(s.find("Number of messages processed: 3\nError creating index file 001.NDX\n"),
            std::string::npos)
      << s;
  std::string none = shown(false, 0, false);
  // Nothing converted: the label still gets its number.
  EXPECT_EQ(none.substr(none.size() - 32), "Number of messages processed: 0\n");
}

TEST(Screen, SmartConsoleClearsAndPlacesTheCount) {
  std::string s = shown(true, 2, false);
  EXPECT_EQ(s.rfind("\x1b[2J\x1b[H", 0), 0u);
  // Holds whatever the timing: if the redraw interval skips the 2, endCount draws it.
  EXPECT_NE(s.find("\x1b[4;31H2"), std::string::npos) << s;
  std::string none = shown(true, 0, false);
  EXPECT_NE(none.find("\x1b[4;31H0"), std::string::npos) << none;
}

}  // namespace
