// CONTROL.DAT's count line in both layouts: N conferences (Kestrel's) or N - 1 (standard),
// told apart by the pairs of lines that follow it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reply/reply_reader.h"
#include "testing/captured_screen.h"
#include "testing/memory_file.h"

namespace {

std::string control(const std::string& count, const std::vector<std::string>& rest) {
  std::string s;
  for (int i = 1; i <= 10; ++i) s += "line " + std::to_string(i) + "\r\n";
  s += count + "\r\n";
  for (const std::string& r : rest) s += r + "\r\n";
  return s;
}

struct Listed {
  std::vector<std::pair<int, std::string>> entries;
  std::string printed;
  bool standard = false;
};

const ScreenInfo kInfo = {"TEST", "Number of replies processed:", 30};

Listed readList(const std::string& text) {
  static ConferenceTable table;  // large: kept off the stack
  kit_testing::MemoryBytes bytes(text);
  host::InFile in;
  in.open(bytes, host::FileMode::Text);
  kit_testing::CapturedScreen console(kInfo);
  readConferenceList(in, table, *console.screen.console);
  Listed l;
  for (int i = 0; i < table.listed; ++i)
    l.entries.push_back({table.entries[i].number, table.entries[i].name});
  l.printed = console.shown();
  l.standard = table.standardForm;
  return l;
}

using Entries = std::vector<std::pair<int, std::string>>;

TEST(ConferenceCount, EitherLayoutsCountLineListsEveryConference) {
  const std::vector<std::string> pairs = {"0", "MAIN BOARD", "300", "SUPPORT", "-5", ""};
  // Numbers are 0-65535: an old packet's -5 is 65531.
  const Entries all = {{0, "MAIN BOARD"}, {300, "SUPPORT"}, {65531, ""}};
  struct Case {
    const char* what;
    std::string count;
    std::vector<std::string> after;  // lines behind the pairs
    Entries want;
  } cases[] = {
      {"Kestrel: the count", "3", {}, all},
      {"standard: the count less one", "2", {}, all},
      {"standard, blanks around the numbers", " 2 ", {}, all},
      {"Kestrel, a board's file names behind", "3", {"HELLO", "NEWS", "GOODBYE"}, all},
      {"standard, a board's file names behind", "2", {"HELLO", "NEWS", "GOODBYE"}, all},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rest = pairs;
    rest.insert(rest.end(), c.after.begin(), c.after.end());
    Listed l = readList(control(c.count, rest));
    EXPECT_EQ(l.entries, c.want) << c.what;
    EXPECT_EQ(l.printed, "MAIN BOARD\nSUPPORT\n\n") << c.what;
    EXPECT_EQ(l.standard, c.count != "3") << c.what;
  }
}

TEST(ConferenceCount, ALineBehindTheCountThatIsNoPairIsNotAConference) {
  struct Case {
    const char* what;
    std::string text;
    Entries want;
  } cases[] = {
      // A single standard conference, and the count 0 with nothing behind it.
      {"standard single", control("0", {"7", "ONLY"}), {{7, "ONLY"}}},
      {"Kestrel none", control("0", {}), {}},
      // Behind the count's pairs: a number without a name line, a number with text after
      // it, an empty line; and a count line that is not a number alone.
      {"number, then the end", control("1", {"1", "A", "2"}), {{1, "A"}}},
      {"number with text", control("1", {"1", "A", "2 B", "C"}), {{1, "A"}}},
      {"empty line", control("1", {"1", "A", "", "C"}), {{1, "A"}}},
      {"count with text", control("1 area", {"1", "A", "2", "B"}), {{1, "A"}}},
      // A list that ends early still repeats its last line, as before.
      {"ends early", control("2", {"1", "A"}), {{1, "A"}, {0, "A"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(readList(c.text).entries, c.want) << c.what;
}

TEST(ConferenceCount, StandardFormFillsTheTableAndNoMore) {
  std::vector<std::string> rest;
  for (int i = 0; i < 257; ++i) {
    rest.push_back(std::to_string(i));
    rest.push_back("C");
    rest.back() += std::to_string(i);  // appended: "C" + to_string() trips a false -Wrestrict
  }
  // 255: the last of 256 pairs is the standard form's; 256 and more fill the table.
  for (const char* count : {"255", "256"}) {
    Listed l = readList(control(count, rest));
    ASSERT_EQ(l.entries.size(), 256u) << count;
    EXPECT_EQ(l.entries.back(), std::make_pair(255, std::string("C255"))) << count;
  }
  Listed l = readList(control("254", rest));  // two pairs too many: only one is taken
  EXPECT_EQ(l.entries.size(), 255u);
}

}  // namespace
