#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/fault_board.h"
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

TEST(Kestcfg, HelpAndVersionTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* out;  // what standard output begins with
  } cases[] = {
      {{"-h"}, "usage: kestcfg"},
      {{"--help"}, "usage: kestcfg"},
      {{"KESTRL.CFG", "-h"}, "usage: kestcfg"},
      {{"--version"}, "kestcfg 1.0 (Kestrel mail kit 1.0.0)\n"},
  };
  for (const Case& c : cases) {
    kit_testing::TempDir dir;
    kit_testing::RunResult r = kestcfgIn(dir, c.args);
    EXPECT_EQ(r.status, 0) << c.args.size();
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_TRUE(kit_testing::listDir(dir.path).empty()) << r.out;
  }
}

// A mistake in the arguments: one line that names it, then the usage, status 2, nothing
// touched.
TEST(Kestcfg, WrongArgumentsAreNamedBeforeTheUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // the first line; "" for the usage alone
  } cases[] = {
      {{}, ""},
      {{"--bogus"}, "kestcfg: unknown option --bogus\n"},
      {{"F.CFG", "--bogus=1"}, "kestcfg: unknown option --bogus\n"},
      {{"F.CFG", "--name"}, "kestcfg: --name needs a value\n"},
      {{"F.CFG", "--show=yes"}, "kestcfg: --show takes no value\n"},
      {{"F.CFG", "--show", "--name=ANN"}, "kestcfg: --show sets nothing; give it without fields\n"},
      {{"A.CFG", "B.CFG"}, "kestcfg: one file at most, not both A.CFG and B.CFG\n"},
  };
  for (const Case& c : cases) {
    kit_testing::TempDir dir;
    kit_testing::RunResult r = kestcfgIn(dir, c.args, {"HOME=" + (dir / "home")});
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string(c.says) + "usage: kestcfg", 0), 0u) << r.err;
    EXPECT_TRUE(kit_testing::listDir(dir.path).empty()) << r.err;
  }
}

TEST(Kestcfg, TakesValuesAfterAnEqualsSignAndOptionsBeforeTheFile) {
  kit_testing::TempDir dir;
  kit_testing::RunResult r =
      kestcfgIn(dir, {"--name=JOHN DOE", "--packet-dir=C:\\MAIL", dir / "KESTRL.CFG", "--reply-dir",
                      "/r=1", "--remove-work=-1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(kestcfgIn(dir, {dir / "KESTRL.CFG", "--show"}).out,
            "userName:   \"JOHN DOE\"\npacketDir:  \"C:\\MAIL\"\nreplyDir:   \"/r=1\"\n"
            "removeWork: -1\n");
  // After "--" a name beginning with '-' is the file.
  ASSERT_EQ(kestcfgIn(dir, {"--name=ANN", "--", "-odd.cfg"}).status, 0);
  EXPECT_EQ(readFile(dir / "-odd.cfg").size(), 843u);
}

// A new file with no field set says so; a file in a missing directory names the directory.
TEST(Kestcfg, SaysWhatItMadeAndNamesAMissingDirectory) {
  kit_testing::TempDir dir;
  kit_testing::RunResult r = kestcfgIn(dir, {dir / "NEW.CFG"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "kestcfg: made " + (dir / "NEW.CFG") +
                       " with every field empty; set them with --name, --packet-dir and "
                       "--reply-dir\n");
  EXPECT_EQ(readFile(dir / "NEW.CFG"), std::string(843, '\0'));
  EXPECT_EQ(kestcfgIn(dir, {dir / "NEW.CFG", "--name", "ANN"}).err, "");
  EXPECT_EQ(kestcfgIn(dir, {dir / "OTHER.CFG", "--name", "ANN"}).err, "");
  r = kestcfgIn(dir, {dir / "no such/KESTRL.CFG", "--name", "ANN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestcfg: the directory " + (dir / "no such") +
                       " does not exist; nothing was written\n");
  EXPECT_EQ(kit_testing::listDir(dir.path), (std::vector<std::string>{"NEW.CFG", "OTHER.CFG"}));
}

// The packers write the name into a line of CONTROL.DAT: a byte that ends a line or the file
// there would shift every later line.
TEST(Kestcfg, RefusesControlCharactersInTheNameWithOneLine) {
  kit_testing::TempDir dir;
  writeFile(dir / "KESTRL.CFG", kNoise);
  struct Case {
    const char* name;
    const char* code;
  } cases[] = {{"JOHN\nDOE", "U+000A"},
               {"JOHN\rDOE", "U+000D"},
               {"JOHN\x1a", "U+001A"},
               {"\tJOHN", "U+0009"},
               {"JOHN\x7f", "U+007F"}};
  for (const Case& c : cases) {
    kit_testing::RunResult r = kestcfgIn(dir, {dir / "KESTRL.CFG", "--name", c.name});
    EXPECT_EQ(r.status, 1) << c.code;
    EXPECT_EQ(r.err, std::string("kestcfg: the name holds the control character ") + c.code +
                         ", which would break the lines of a mail packet; nothing was written\n");
    EXPECT_EQ(readFile(dir / "KESTRL.CFG"), kNoise) << c.code;
  }
  EXPECT_EQ(kit_testing::listDir(dir.path), std::vector<std::string>{"KESTRL.CFG"});
}

// Two edits of one file at once: each reads what the other wrote, so both changes stay.
TEST(Kestcfg, TwoEditsAtOnceKeepBothChanges) {
  kit_testing::TempDir dir;
  const std::string file = dir / "KESTRL.CFG";
  for (int round = 0; round < 40; ++round) {
    writeFile(file, kNoise);
    const std::string name = "NAME " + std::to_string(round);
    const std::string mail = "C:\\MAIL" + std::to_string(round);
    kit_testing::Running a =
        kit_testing::start(dir.path, {kit_testing::binDir() + "/kestcfg", file, "--name", name});
    kit_testing::Running b = kit_testing::start(
        dir.path, {kit_testing::binDir() + "/kestcfg", file, "--packet-dir", mail});
    ASSERT_EQ(kit_testing::finish(a).status, 0);
    ASSERT_EQ(kit_testing::finish(b).status, 0);
    const std::string bytes = readFile(file);
    ASSERT_EQ(bytes.substr(11, name.size() + 1), name + '\0') << "round " << round;
    ASSERT_EQ(bytes.substr(497, mail.size() + 1), mail + '\0') << "round " << round;
  }
  EXPECT_EQ(kit_testing::listDir(dir.path), std::vector<std::string>{"KESTRL.CFG"});
}

// Each call of kestcfg's that fails in turn (an open, a write, a sync, the rename, a close)
// leaves the earlier file byte for byte with one line saying why, or the new one whole with
// status 0 (the directory's sync after the rename is the one whose failure is not reported):
// never a cut file, and no scratch file beside it.
TEST(Kestcfg, EachFailedCallLeavesTheEarlierFileOrTheNewOne) {
  kit_testing::TempDir dir, boardDir;
  const std::string file = dir / "KESTRL.CFG";
  const std::string board = boardDir / "board";
  writeFile(file, kNoise);
  ASSERT_EQ(kestcfg(dir, "1").status, 0);
  const std::string made = readFile(file);
  uint64_t k = 1;
  for (;; ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    writeFile(file, kNoise);
    kit_testing::FaultBoard armed{};
    std::snprintf(armed.failProgram, sizeof armed.failProgram, "kestcfg");
    armed.failAt = k;
    writeFile(board, std::string(reinterpret_cast<const char*>(&armed), sizeof armed));
    const kit_testing::RunResult r = kit_testing::run(
        dir.path, {kit_testing::binDir() + "/kestcfg", file, "--name", "ANN", "--remove-work", "1"},
        {"KIT_FAULT_BOARD=" + board, "KIT_FAULT_UNDER=" + dir.path});
    kit_testing::FaultBoard seen{};
    const std::string bytes = readFile(board);
    ASSERT_EQ(bytes.size(), sizeof seen);
    std::memcpy(&seen, bytes.data(), sizeof seen);
    if (seen.failedCall == 0) break;
    SCOPED_TRACE(seen.failed);
    if (r.status == 0) {
      EXPECT_TRUE(readFile(file) == made);
    } else {
      EXPECT_TRUE(readFile(file) == kNoise);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The scratch file goes, unless its own removal was the call that failed.
    if (std::string(seen.failed).find("unlink") == std::string::npos) {
      EXPECT_EQ(kit_testing::listDir(dir.path), std::vector<std::string>{"KESTRL.CFG"});
    }
    for (const std::string& name : kit_testing::listDir(dir.path))
      if (name != "KESTRL.CFG") ::unlink((dir / name).c_str());
  }
  EXPECT_GT(k, 5u);  // the stand-in counted kestcfg's calls
}

// Without a file, the KESTRL.CFG the programs read: KESTDIR's, else the current directory's,
// else the user's own, made with its directories for the user alone.
TEST(Kestcfg, WithoutAFileWorksOnTheFileTheProgramsRead) {
  kit_testing::TempDir dir;
  kit_testing::makeDirs(dir / "start");
  kit_testing::makeDirs(dir / "kest");
  kit_testing::makeDirs(dir / "home");
  const std::vector<std::string> home = {"HOME=" + (dir / "home"), "KESTDIR", "XDG_CONFIG_HOME"};
  auto kestcfgAt = [&](std::vector<std::string> args, std::vector<std::string> env) {
    args.insert(args.begin(), kit_testing::binDir() + "/kestcfg");
    env.insert(env.begin(), home.begin(), home.end());
    return kit_testing::run(dir / "start", args, env);
  };
  const std::string own = dir / "home/.config/kestrel-kit/KESTRL.CFG";
  // Nothing to show yet: one line, and no directory made.
  kit_testing::RunResult r = kestcfgAt({"--show"}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestcfg: " + own + ": No such file or directory\n");
  EXPECT_FALSE(kit_testing::pathExists(dir / "home/.config"));
  r = kestcfgAt({"--name", "ANN"}, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kestcfg: made " + own + "\n");
  EXPECT_EQ(readFile(own).substr(11, 4), std::string("ANN\0", 4));
  struct stat st;
  ASSERT_EQ(::stat((dir / "home/.config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  r = kestcfgAt({"--show"}, {});
  EXPECT_EQ(r.err, "kestcfg: showing " + own + "\n");
  EXPECT_EQ(r.out.rfind("userName:   \"ANN\"\n", 0), 0u) << r.out;
  // XDG_CONFIG_HOME moves the user's own file.
  r = kestcfgAt({"--name", "BOB"}, {"XDG_CONFIG_HOME=" + (dir / "xdg")});
  EXPECT_EQ(r.err, "kestcfg: made " + (dir / "xdg/kestrel-kit/KESTRL.CFG") + "\n");
  // A KESTRL.CFG in the current directory (in any letter case) is the one changed.
  writeFile(dir / "start/kestrl.cfg", kNoise);
  r = kestcfgAt({"--name", "CAT"}, {});
  EXPECT_EQ(r.err, "kestcfg: changed kestrl.cfg\n");
  EXPECT_EQ(readFile(dir / "start/kestrl.cfg").substr(11, 4), std::string("CAT\0", 4));
  // KESTDIR's, through the drive mapping, whatever stands elsewhere.
  r = kestcfgAt({"--name", "DAN"}, {"KESTDIR=C:\\KEST", "DOSDRIVE_C=" + dir.path});
  EXPECT_EQ(r.err, "kestcfg: made " + (dir / "kest/KESTRL.CFG") + "\n");
  EXPECT_EQ(readFile(own).substr(11, 4), std::string("ANN\0", 4));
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
