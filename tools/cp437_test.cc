/*
 * Checks the two converters against each other, then the upper half of the table against iconv,
 * and last that bad input is refused with the right `bad` value.
 */
#include "tools/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/path.h"

namespace {

// Every byte turns into UTF-8 and back into itself; where the system's iconv knows the code
// page, it agrees with the table byte for byte.
TEST(Cp437, EveryByteRoundTripsAndMatchesTheSystemsTable) {
  std::string all;
  // NUL is left out, so byte b stands at index b - 1 and 0x80 at 127.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = cp437ToUtf8(all);
  std::string back;
  long bad = 0;
  ASSERT_TRUE(utf8ToCp437(utf8, back, bad)) << bad;
  EXPECT_EQ(back, all);

  std::string high = all.substr(127);  // 0x80-0xFF
  if (host::hostSeparator() != '/') GTEST_SKIP() << "no POSIX shell and iconv on this system";
  // Empty input tests only that iconv accepts the code page name; "ok" is echoed only when it
  // exits with 0.
  FILE* probe = ::popen("printf '' | iconv -f CP437 -t UTF-8 2>/dev/null && echo ok", "r");
  char ok[4] = {};
  bool haveIconv = probe && std::fgets(ok, sizeof ok, probe) && std::string(ok) == "ok\n";
  if (probe) ::pclose(probe);
  if (!haveIconv) GTEST_SKIP() << "no iconv with CP437 on this machine";
  std::string command = "printf '";
  for (unsigned char c : high) {
    char octal[8];
    // Octal keeps the command plain ASCII: 0x80 becomes \200.
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    command += octal;
  }
  command += "' | iconv -f CP437 -t UTF-8";
  FILE* in = ::popen(command.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::string theirs;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) theirs.append(buffer, n);
  ::pclose(in);
  EXPECT_EQ(cp437ToUtf8(high), theirs);
}

TEST(Cp437, RefusesWhatIsNotUtf8OrNotInTheCodePage) {
  // In order: a valid euro sign, a cut sequence, an overlong '/', the surrogate U+D800, 0x110000
  // (past Unicode's end), a lone continuation byte and a valid emoji.
  struct Case {
    const char* text;
    long bad;
  } cases[] = {{"\xe2\x82\xac", 0x20AC},
               {"\xc3", -1},
               {"\xc0\xaf", -1},
               {"\xed\xa0\x80", -1},
               {"\xf4\x90\x80\x80", -1},
               {"\x80", -1},
               {"\xf0\x9f\x98\x80", 0x1F600}};
  for (const Case& c : cases) {
    std::string out;
    // No case expects 0, so a call that leaves `bad` unset fails.
    long bad = 0;
    EXPECT_FALSE(utf8ToCp437(c.text, out, bad)) << c.text;
    EXPECT_EQ(bad, c.bad) << c.text;
  }
}

}  // namespace
