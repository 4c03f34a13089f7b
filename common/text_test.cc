/*
 * Pins down the edge cases of the line and text helpers, and of file lookup by name or pattern.
 * The readLine tests feed in-memory bytes through a host::InFile in Raw or Text mode, because the
 * mode decides what happens to CR and Ctrl-Z. The other helpers run over tables of inputs and
 * results, and the lookup test repeats the same checks on a real directory and a memory file
 * system.
 */
#include "common/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "testing/memory_file.h"
#include "testing/memory_file_system.h"
#include "testing/support.h"

namespace {

// Collects lines until readLine gives 0. `size` must not exceed the 256 bytes of the local buffer.
std::vector<std::string> lines(const std::string& input, host::FileMode mode, int16_t size) {
  kit_testing::MemoryBytes bytes(input);
  host::InFile in;
  in.open(bytes, mode);
  std::vector<std::string> out;
  char buf[256];
  while (readLine(buf, size, in)) out.push_back(buf);
  return out;
}

TEST(ReadLine, SplitsLongLinesAtTheBufferSize) {
  std::string line100(100, 'x');
  auto got = lines(line100 + "\n", host::FileMode::Text, 80);
  // A size of 80 leaves room for 79 bytes and the NUL, so 100 characters come back as 79 and 21.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::string(79, 'x'));
  EXPECT_EQ(got[1], std::string(21, 'x'));
}

TEST(ReadLine, RawStreamCutsAtTheFirstCrAndLosesTheRest) {
  // The read runs on to the LF, then the line is cut at its first CR: "def" is consumed with the
  // line and does not turn up in the next one.
  auto got = lines("abc\rdef\nnext\r\n", host::FileMode::Raw, 80);
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "next"}));
}

TEST(ReadLine, TextStreamDropsCrAndEndsAtCtrlZ) {
  // In Text mode the CR is gone before readLine could cut at it, so "abc" and "def" join.
  auto got = lines("abc\rdef\r\nnext\r\n\x1alost\n", host::FileMode::Text, 80);
  EXPECT_EQ(got, (std::vector<std::string>{"abcdef", "next"}));
}

TEST(ReadLine, LastLineWithoutLineEndThenEnd) {
  std::string input = "one\ntwo";
  kit_testing::MemoryBytes bytes(input);
  host::InFile in;
  in.open(bytes, host::FileMode::Raw);
  char buf[80];
  ASSERT_EQ(readLine(buf, 80, in), 1);
  ASSERT_EQ(readLine(buf, 80, in), 1);
  EXPECT_STREQ(buf, "two");
  EXPECT_EQ(readLine(buf, 80, in), 0);
  EXPECT_STREQ(buf, "two");  // untouched at the end
}

// One read takes at most 79 bytes. 77 characters with CR and LF just fit. With 78 the LF is left
// over, with 79 both CR and LF are, and the next read turns that remainder into an empty line.
TEST(ReadLine, RawLinesOf78And79CharactersLeaveAnEmptyLine) {
  auto whole = lines(std::string(77, 'a') + "\r\nb\r\n", host::FileMode::Raw, 80);
  EXPECT_EQ(whole, (std::vector<std::string>{std::string(77, 'a'), "b"}));
  for (size_t n : {78u, 79u}) {
    auto got = lines(std::string(n, 'a') + "\r\nb\r\n", host::FileMode::Raw, 80);
    EXPECT_EQ(got, (std::vector<std::string>{std::string(n, 'a'), "", "b"})) << n;
  }
}

TEST(TrimRight, RemovesExactlyTheBlankBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\xE3 \t", ""},
      {"text\xE3\xE3 ", "text"},
      {"text\n\v\f\r", "text"},
      {"text\xE4", "text\xE4"},
      {"text\xA0", "text\xA0"},
      {"a b  ", "a b"},
  };
  for (const Case& c : cases) {
    // A writable copy, since trimRight shortens the text in place.
    std::string buf = c.in;
    EXPECT_EQ(std::string(trimRight(buf.data())), c.out) << c.in;
  }
}

TEST(FitWidth, PadsAndCuts) {
  char name[64] = "JOHN DOE";
  // 8 characters and 17 spaces make 25. The array also has to hold the NUL behind them.
  EXPECT_EQ(std::string(fitWidth(name, 25)), "JOHN DOE" + std::string(17, ' '));
  char longName[64] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  EXPECT_EQ(std::string(fitWidth(longName, 25)), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

TEST(EndWithBackslash, LeavesExactlyOne) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\KEST", "C:\\KEST\\"},
               {"C:\\KEST\\\\\\", "C:\\KEST\\"},
               {"", "\\"},
               {"\\\\", "\\"},
               {"C:", "C:\\"},
               {"dir/", "dir/\\"}};
  for (const Case& c : cases) {
    // Has room for the longest input plus the backslash that may be added.
    char buf[32];
    std::strcpy(buf, c.in);
    endWithBackslash(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

// Values wrap modulo 65536: 70000 - 65536 = 4464, and -32769 + 65536 = 32767. A sign counts only
// when a digit follows directly, so "- 4" gives 0. The last case ends its view after two bytes, so
// the 3 behind it must not be read.
TEST(LeadingNumber, SkipsWhiteSpaceTakesSignAndDigitsIn16Bits) {
  struct Case {
    std::string_view text;
    int value;
  } cases[] = {{"3", 3},
               {"  3  ", 3},
               {"\t-12x", -12},
               {"+7", 7},
               {"", 0},
               {"x5", 0},
               {"- 4", 0},
               {"0042", 42},
               {"300)", 300},
               {"65535", -1},
               {"65536", 0},
               {"70000", 4464},
               {"-32769", 32767},
               {"255 conferences", 255},
               {std::string_view("123", 2), 12}};
  for (const Case& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
  // The result is not compared; the call only has to get through a number far beyond any integer
  // type.
  leadingNumber("99999999999999999999999999");  // no overflow trap
}

// The existence tests of a run, on the disk and in memory alike.
TEST(FileExists, NormalFilesOnly) {
  kit_testing::TempDir dir;
  kit_testing::writeFile(dir / "FOO.QWK", "x");
  kit_testing::writeFile(dir / ".hidden", "x");
  kit_testing::makeDirectory(dir / "SUB");
  kit_testing::MemoryFileSystem memory;
  memory.put("/d/FOO.QWK", "x");
  memory.put("/d/.hidden", "x");
  memory.putDirectory("/d/SUB");
  const std::pair<host::FileSystem*, std::string> places[] = {{&host::realFileSystem(), dir / ""},
                                                              {&memory, "/d/"}};
  for (const auto& [files, at] : places) {
    SCOPED_TRACE(at);
    EXPECT_TRUE(files->findFirst((at + "FOO.QWK").c_str()));
    // Letter case is ignored, even where the disk itself tells the two names apart.
    EXPECT_TRUE(files->findFirst((at + "foo.qwk").c_str()));
    EXPECT_TRUE(files->findFirst((at + "*.QWK").c_str()));
    EXPECT_TRUE(files->findFirst((at + "F?O.*").c_str()));
    // SUB exists in both places, so the miss shows that directories are passed over; the next
    // check does the same for a name with a leading dot.
    EXPECT_FALSE(files->findFirst((at + "SUB").c_str()));
    EXPECT_FALSE(files->findFirst((at + ".hidden").c_str()));
    EXPECT_FALSE(files->findFirst((at + "*.REP").c_str()));
  }
}

}  // namespace
