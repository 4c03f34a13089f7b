/*
 * Runs the built kestcfg program in temporary directories and checks its exit status, its two
 * output streams and the bytes it leaves on disk. The expected bytes spell out the record: the
 * name takes 26 bytes from offset 11, the packet directory 64 from 497, and the removal word the
 * last two of 843, low byte first. Status 2 means a bad command line or number, and 1 a file or
 * name that was refused. Most checks compare whole files, so a stray change at an unrelated offset
 * fails too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/support.h"

namespace {

using kit_testing::readFile;
using kit_testing::writeFile;

// A KESTRL.CFG longer than the part the kit reads, every byte noise.
const std::string kNoise(900, '\x55');

// Passes a valid --name before the number, so a refused number also proves that the name already
// parsed was not written.
kit_testing::RunResult kestcfg(const kit_testing::TempDir& dir, const std::string& removeWork) {
  return kit_testing::run(dir.path, {kit_testing::binDir() + "/kestcfg", dir / "KESTRL.CFG",
                                     "--name", "ANN", "--remove-work", removeWork});
}

TEST(Kestcfg, StoresA16BitRemovalValueAndChangesNoOtherByte) {
  struct Case {
    const char* text;
    unsigned char low, high;
  } cases[] = {{"0", 0, 0},           {"1", 1, 0},        {"4464", 0x70, 0x11},
               {"65535", 0xFF, 0xFF}, {"-1", 0xFF, 0xFF}, {"-32768", 0x00, 0x80}};
  for (const Case& c : cases) {
    kit_testing::TempDir dir;
    writeFile(dir / "KESTRL.CFG", kNoise);
    kit_testing::RunResult r = kestcfg(dir, c.text);
    EXPECT_EQ(r.status, 0) << c.text << r.err;
    std::string want = kNoise;
    // The field is overwritten to its full width, 3 letters and 23 NULs, so no old 0x55 may
    // survive behind a shorter name.
    want.replace(11, 26, std::string("ANN") + std::string(23, '\0'));
    // The low byte comes first: 4464 is 0x1170, stored as 70 11. 65535 and -1 share the bit
    // pattern FF FF.
    want[841] = static_cast<char>(c.low);
    want[842] = static_cast<char>(c.high);
    EXPECT_EQ(readFile(dir / "KESTRL.CFG"), want) << c.text;
  }
}

TEST(Kestcfg, RefusesWhatIsNotA16BitNumberWithOneLineAndWritesNothing) {
  // The inputs reach different exits of parseWord: 65536 passes the limit while its digits add up,
  // -32769 fails only after negation, "" and "-" have no digits, and the rest hold a character
  // that is no digit.
  for (const char* text : {"abc", "70000", "65536", "-32769", "", "-", "1x", " 1", "+1", "0x10"}) {
    kit_testing::TempDir dir;
    writeFile(dir / "KESTRL.CFG", kNoise);
    kit_testing::RunResult r = kestcfg(dir, text);
    EXPECT_NE(r.status, 0) << text;
    EXPECT_EQ(r.out, "") << text;
    EXPECT_EQ(r.err,
              std::string("kestcfg: --remove-work takes a number from -32768 to 65535, not '") +
                  text + "'\n");
    EXPECT_EQ(readFile(dir / "KESTRL.CFG"), kNoise) << text;
  }
}

// Takes args by value because the program's path is inserted in front of them.
kit_testing::RunResult kestcfgIn(const kit_testing::TempDir& dir, std::vector<std::string> args,
                                 const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), kit_testing::binDir() + "/kestcfg");
  return kit_testing::run(dir.path, args, env);
}

// Each refusal: one line on standard error, a non-zero status, and the file (or directory)
// as it was, with no scratch file beside it.
TEST(Kestcfg, RefusesWhatIsNoKestrelFileAndLeavesItByteForByte) {
  const std::string profile = "export PATH=$HOME/bin:$PATH\n";
  struct Case {
    const char* what;
    std::string bytes;  // what stands at the name; "DIR" for a directory
    std::vector<std::string> env;
    const char* says;
  } cases[] = {
      {"a short file", profile, {}, "fewer than the 843 of a KESTRL.CFG"},
      {"an empty file", "", {}, "holds 0 bytes"},
      {"a directory", "DIR", {}, "is a directory"},
      {"a full disk", std::string(4000, '\x42'), {"KIT_FULL_DISK=*/.KESTRL.CFG.*"}, "cannot write"},
  };
  // The full-disk row holds 4000 bytes so that it passes the size check and fails only at the
  // write, on the dot-prefixed name its pattern matches.
  for (const Case& c : cases) {
    kit_testing::TempDir dir;
    if (c.bytes == "DIR")
      kit_testing::makeDirs(dir / "KESTRL.CFG");
    else
      writeFile(dir / "KESTRL.CFG", c.bytes);
    kit_testing::RunResult r =
        kestcfgIn(dir, {dir / "KESTRL.CFG", "--name", "ANN", "--remove-work", "1"}, c.env);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    // The first newline must be the last character. Empty output would pass this as well, since
    // both sides become npos; the search for c.says excludes that.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
    if (c.bytes != "DIR") {
      EXPECT_TRUE(readFile(dir / "KESTRL.CFG") == c.bytes) << c.what;
    }
    EXPECT_EQ(kit_testing::listDir(dir.path), std::vector<std::string>{"KESTRL.CFG"}) << c.what;
  }
}

TEST(Kestcfg, ReplacesTheFileWholeKeepingItsModeAndItsOtherBytes) {
  kit_testing::TempDir dir;
  writeFile(dir / "KESTRL.CFG", std::string(4000, '\x42'));
  ::chmod((dir / "KESTRL.CFG").c_str(), 0600);
  ASSERT_EQ(kestcfgIn(dir, {dir / "KESTRL.CFG", "--packet-dir", "C:\\MAIL"}).status, 0);
  std::string want(4000, '\x42');
  // 7 characters and 57 NULs fill the 64 bytes, so the length stays 4000.
  want.replace(497, 64, std::string("C:\\MAIL") + std::string(57, '\0'));
  EXPECT_EQ(readFile(dir / "KESTRL.CFG"), want);
  struct stat st;
  ASSERT_EQ(::stat((dir / "KESTRL.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(kit_testing::listDir(dir.path), std::vector<std::string>{"KESTRL.CFG"});
  // Through a link the file it names is replaced, and the link stays.
  ASSERT_EQ(::symlink((dir / "KESTRL.CFG").c_str(), (dir / "LINK.CFG").c_str()), 0);
  ASSERT_EQ(kestcfgIn(dir, {dir / "LINK.CFG", "--remove-work", "1"}).status, 0);
  // want still holds the packet directory from the first run, so this also checks that the second
  // run kept it.
  want[841] = 1;
  want[842] = 0;
  EXPECT_TRUE(readFile(dir / "KESTRL.CFG") == want);
  struct stat link;
  // lstat describes the link itself, where stat would follow it to the file.
  ASSERT_EQ(::lstat((dir / "LINK.CFG").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ::unlink((dir / "LINK.CFG").c_str());
  // A new file: 843 bytes.
  ASSERT_EQ(kestcfgIn(dir, {dir / "NEW.CFG", "--name", "ANN"}).status, 0);
  EXPECT_EQ(readFile(dir / "NEW.CFG").size(), 843u);
}

TEST(Kestcfg, HelpVersionAndMisplacedOptionsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // what standard output begins with
  } cases[] = {
      {{"-h"}, 0, "usage: kestcfg"},
      {{"--help"}, 0, "usage: kestcfg"},
      {{"KESTRL.CFG", "-h"}, 0, "usage: kestcfg"},
      {{"--version"}, 0, "kestcfg 1.0 (Kestrel mail kit 1.0.0)\n"},
      {{"--show"}, 2, ""},
      {{"--name", "ANN"}, 2, ""},
      {{}, 2, ""},
  };
  // The directory starts empty, so any file created shows up in the listing. Help wins even after
  // a file name because run scans all arguments for it first.
  for (const Case& c : cases) {
    kit_testing::TempDir dir;
    kit_testing::RunResult r = kestcfgIn(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args.size();
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    if (c.status != 0) {
      EXPECT_EQ(r.err.rfind("usage: kestcfg", 0), 0u) << r.err;
    }
    EXPECT_TRUE(kit_testing::listDir(dir.path).empty()) << r.out;
  }
}

// Kestrel shows the name in code page 437: a UTF-8 name is stored so, and shown back.
TEST(Kestcfg, StoresTheNameInCodePage437AndRefusesWhatItLacks) {
  kit_testing::TempDir dir;
  ASSERT_EQ(kestcfgIn(dir, {dir / "KESTRL.CFG", "--name", "JOS\u00c9 M\u00dcLLER \u00bd"}).status,
            0);
  // The explicit length 14 keeps the NUL after the 13 characters in the comparison.
  EXPECT_EQ(readFile(dir / "KESTRL.CFG").substr(11, 14),
            std::string("JOS\x90 M\x9aLLER \xab\0", 14));
  kit_testing::RunResult shown = kestcfgIn(dir, {dir / "KESTRL.CFG", "--show"});
  // The opening quote stands at 12, after the 9 characters of "userName:" and 3 spaces.
  EXPECT_EQ(shown.out.substr(0, 40).find("\"JOS\u00c9 M\u00dcLLER \u00bd\""), 12u) << shown.out;
  const std::string before = readFile(dir / "KESTRL.CFG");
  // The euro sign is valid UTF-8 without a code page 437 byte; the other three are malformed: an
  // impossible byte, a cut sequence and an overlong form.
  for (const char* bad : {"EURO \u20ac", "\xff", "CUT \xc3", "OVERLONG \xc0\xaf"}) {
    kit_testing::RunResult r = kestcfgIn(dir, {dir / "KESTRL.CFG", "--name", bad});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(readFile(dir / "KESTRL.CFG"), before) << bad;
  }
  EXPECT_EQ(kestcfgIn(dir, {dir / "KESTRL.CFG", "--name", "EURO \u20ac"}).err,
            "kestcfg: the name holds U+20AC, which code page 437 lacks; nothing was written\n");
  // 25 characters fit although they take 50 bytes of UTF-8; 26 do not.
  std::string accents;
  for (int i = 0; i < 25; ++i) accents += "\u00e9";
  EXPECT_EQ(kestcfgIn(dir, {dir / "KESTRL.CFG", "--name", accents}).status, 0);
  // run does not measure the name, so this refusal comes from writeCfgFields, hence status 1 and
  // not 2.
  EXPECT_EQ(kestcfgIn(dir, {dir / "KESTRL.CFG", "--name", accents + "\u00e9"}).status, 1);
}

}  // namespace
