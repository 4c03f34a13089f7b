// The statuses and messages that the run frame itself gives, for each of the four programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "testing/support.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::run;
using kit_testing::RunResult;
using kit_testing::TempDir;
using kit_testing::writeFile;

using kit_testing::Sandbox;

// Tests loop over these names where the four programs share a rule, and name programs directly
// where packers and reply programs differ. The order carries no meaning, because expected texts
// are picked by name.
const char* const kPrograms[] = {"BRDPACK", "DORPACK", "DORPOST", "BRDPOST"};

TEST(Frame, UsageWithoutAFileName) {
  Sandbox s;
  for (const char* p : kPrograms) {
    RunResult r = s.go({p});
    // The packers each have their own argument text, and both reply programs fall through to the
    // last one, so DORPOST must print two tabs and then "DORPOST [options] qmail_reply_file".
    std::string arg = std::string(p) == "BRDPACK"   ? "pcb_capture_file"
                      : std::string(p) == "DORPACK" ? "prodoor_packet"
                                                    : "[options] qmail_reply_file";
    EXPECT_EQ(r.status, 1) << p;
    EXPECT_EQ(r.out, "Usage:\n\n\t\t" + std::string(p) + " " + arg + "\n") << p;
  }
  // Switches alone do not count as a file name, in either spelling, so these runs also end as a
  // usage error.
  for (const char* p : {"DORPOST", "BRDPOST"}) {
    RunResult r = s.go({p, "-e", "/X"});
    EXPECT_EQ(r.status, 1) << p;
  }
  // All the runs above share one sandbox, so this single check at the end covers each of them.
  EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK"));
}

TEST(Frame, MissingConfigurationEndsWithStatus9) {
  Sandbox s;
  for (const char* p : kPrograms) {
    RunResult r = s.go({p, "FOO"}, {"KESTDIR=" + (s.tmp / "nowhere")});
    EXPECT_EQ(r.status, 9) << p;
    EXPECT_EQ(r.out, "Error processing the Kestrel configuration file\n") << p;
  }
  // 71 characters is the shortest value that is refused. The status is the same 9 as for a missing
  // configuration, so only the message tells the two apart.
  RunResult r = s.go({"BRDPACK", "FOO"}, {"KESTDIR=" + std::string(71, 'k')});
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.out, "The directory in KESTDIR is longer than 70 characters\n");
  EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK"));
}

// With KESTDIR unset and no KESTRL.CFG in the start directory, the user's own is read; a
// KESTRL.CFG in the start directory, or KESTDIR, keeps the file the user's own would hide.
TEST(Frame, WithoutKestDirTheUsersOwnConfigurationIsRead) {
  Sandbox s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", reliability::boardCapture(2));
  kit_testing::makeDirs(s.tmp / "home");
  // As the hint proposes: kestcfg without a file.
  RunResult made = s.go(
      {"kestcfg", "--name", "JOHN DOE", "--packet-dir", "C:\\MAIL", "--reply-dir", "C:\\REPLY"},
      {"KESTDIR"});
  // The runs below need this configuration, so the test stops here if it was not made.
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string own = s.tmp / "home/.config/kestrel-kit/KESTRL.CFG";
  EXPECT_EQ(made.err, "kestcfg: made " + own + "\n");
  // KESTDIR without an equals sign takes the variable out of the run's environment, where
  // "KESTDIR=..." would set it.
  RunResult r = s.go({"BRDPACK", "MYBOARD"}, {"KESTDIR"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(kit_testing::pathExists(s.tmp / "c/MAIL/MYBOARD.QWK"));
  // XDG_CONFIG_HOME names the user's configuration directory.
  kit_testing::makeDirs(s.tmp / "xdg/kestrel-kit");
  // No capture exists in C:\XDG, so the path in the error message shows which configuration was
  // read. Falling back to the one under home would find the capture in C:\MAIL and end with status
  // 0.
  kit_testing::writeReaderConfig(s.tmp / "xdg/kestrel-kit/KESTRL.CFG", "X", "C:\\XDG", "", 0);
  r = s.go({"BRDPACK", "MYBOARD"}, {"KESTDIR", "XDG_CONFIG_HOME=" + (s.tmp / "xdg")});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(reliability::lastLine(r.out), "Error openning the file C:\\XDG\\MYBOARD.CAP");
  // The start directory's KESTRL.CFG, as before, wins.
  kit_testing::writeReaderConfig(s.tmp / "start/KESTRL.CFG", "X", "C:\\HERE", "", 0);
  // The configuration under home is still there and would succeed, so status 5 with C:\HERE in the
  // message proves that the start directory comes first.
  r = s.go({"BRDPACK", "MYBOARD"}, {"KESTDIR"});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(reliability::lastLine(r.out), "Error openning the file C:\\HERE\\MYBOARD.CAP");
  // KESTDIR alone counts when it is set.
  r = s.go({"BRDPACK", "MYBOARD"}, {"KESTDIR=" + (s.tmp / "nowhere")});
  // Both the start directory and home hold a usable KESTRL.CFG by now. Status 9 therefore shows
  // that a KESTDIR without a configuration is an error and not a reason to look further.
  EXPECT_EQ(r.status, 9);
}

// BRDPACK has no case here because it does not test for its capture beforehand: a missing one
// shows up as a failed open with status 5.
TEST(Frame, MissingPacketsEndBeforeWorkIsTouched) {
  Sandbox s;
  RunResult door = s.go({"DORPACK", "foo.arc"});
  EXPECT_EQ(door.status, 2);
  // The base name is upper-cased, but an extension that was typed keeps its case: foo.arc becomes
  // FOO.arc.
  EXPECT_EQ(door.out, "File C:\\MAIL\\FOO.arc cannot be found\n");
  for (const char* p : {"DORPOST", "BRDPOST"}) {
    RunResult r = s.go({p, "-e", "foo"});
    EXPECT_EQ(r.status, 2) << p;
    EXPECT_EQ(r.out, "File C:\\REPLY\\FOO.REP cannot be found\n") << p;
  }
  // The argument's own extension names both packets: FOO.REP is looked for as the mail packet.
  writeFile(s.tmp / "c/REPLY/FOO.REP", "x");
  for (const char* p : {"DORPOST", "BRDPOST"}) {
    RunResult r = s.go({p, "FOO.REP"});
    EXPECT_EQ(r.status, 7) << p;
    EXPECT_EQ(r.out, "File C:\\MAIL\\FOO.REP cannot be found\n") << p;
  }
  writeFile(s.tmp / "c/REPLY/BAR.REP", "x");
  for (const char* p : {"DORPOST", "BRDPOST"}) {
    // There is no FIRST.REP, so taking the first name would end with status 2 instead of 7.
    RunResult r = s.go({p, "first", "bar"});  // the last file name counts
    EXPECT_EQ(r.status, 7) << p;
    EXPECT_EQ(r.out, "File C:\\MAIL\\BAR.QWK cannot be found\n") << p;
  }
  EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK"));
}

TEST(Frame, WorkThatIsAFileEndsWithStatus3) {
  Sandbox s;
  writeFile(s.tmp / "start/WORK", "not a directory");
  // Archives whose directories read, which a run hands to PKUNZIP.
  const std::string archive = kit_testing::makeZip({{"FOO.TXT", "x"}});
  // DORPACK needs the .ZIP, and the reply programs need both the .REP and the .QWK, or they would
  // end with status 2 or 7 before reaching WORK. BRDPACK gets no FOO.CAP: its status 3 instead of
  // 5 shows that WORK is entered before the capture is opened.
  writeFile(s.tmp / "c/MAIL/FOO.ZIP", archive);
  writeFile(s.tmp / "c/MAIL/FOO.QWK", archive);
  writeFile(s.tmp / "c/REPLY/FOO.REP", archive);
  for (const char* p : kPrograms) {
    RunResult r = s.go({p, "foo"});
    EXPECT_EQ(r.status, 3) << p;
    EXPECT_EQ(r.out, "Unable to change to the subdirectory WORK\n") << p;
  }
  EXPECT_EQ(kit_testing::readFile(s.tmp / "start/WORK"), "not a directory");
}

TEST(Frame, OverlongFileNameIsRefusedBeforeAnythingIsTouched) {
  Sandbox s;
  for (const char* p : kPrograms) {
    // 80 letters is one more than the limit, the shortest name that is refused. The message
    // repeats the name as typed, not upper-cased.
    RunResult r = s.go({p, std::string(80, 'a')});
    EXPECT_EQ(r.status, 1) << p;
    EXPECT_EQ(r.out, "The file name " + std::string(80, 'a') + " is longer than 79 characters\n");
  }
  EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK"));
}

TEST(Frame, DirectoryThatDoesNotFitItsBufferIsRefused) {
  Sandbox s;
  // One backslash, 70 letters and the four characters of \FOO make 75, which is within the 79
  // allowed for a file name. Only the limit on the directory part can refuse this argument.
  std::string arg = "\\" + std::string(70, 'D') + "\\FOO";
  for (const char* p : kPrograms) {
    RunResult r = s.go({p, arg});
    EXPECT_EQ(r.status, 1) << p;
    // The limit crossed is the directory's: the whole argument has 76 characters.
    EXPECT_EQ(r.out, "The directory in " + arg + " is longer than 65 characters\n") << p;
  }
  EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK"));
}

// An interpreter that cannot start gives status 4 at once. An archiver that starts and fails is
// noticed later, by the file it did not unpack, with status 5 or 8. BRDPACK is left out because it
// unpacks nothing.
TEST(Frame, InterpreterThatCannotStartIsReported) {
  KIT_COMMAND_PATH_ONLY("about an interpreter that cannot start");
  Sandbox s;
  // Archives whose directories read, which a run hands to PKUNZIP.
  const std::string archive = kit_testing::makeZip({{"FOO.TXT", "x"}});
  writeFile(s.tmp / "c/MAIL/FOO.ZIP", archive);
  writeFile(s.tmp / "c/MAIL/FOO.QWK", archive);
  writeFile(s.tmp / "c/REPLY/FOO.REP", archive);
  std::vector<std::string> env = {"COMSPEC=" + (s.tmp / "no-such-shell")};
  RunResult door = s.go({"DORPACK", "foo"}, env);
  EXPECT_EQ(door.status, 4);
  EXPECT_EQ(door.out, "Error unZIPping the file C:\\MAIL\\FOO.ZIP\n");
  for (const char* p : {"DORPOST", "BRDPOST"}) {
    RunResult r = s.go({p, "foo"}, env);
    EXPECT_EQ(r.status, 4) << p;
    // The message names the .REP, so a reply run stops at the reply packet and does not get as far
    // as reporting the .QWK.
    EXPECT_EQ(r.out, "Error unZIPping the file C:\\REPLY\\FOO.REP\n") << p;
  }
  // WORK exists by the time the unpacking fails, so unlike the refusals above this run does leave
  // it behind.
  EXPECT_TRUE(kit_testing::pathExists(s.tmp / "start/WORK"));
  EXPECT_EQ(kit_testing::readFile(s.tmp / "c/MAIL/FOO.ZIP"), archive);
}

// One message in conference 0, which is why the tests below expect a 000.NDX and a count of 1.
const char kCapture[] =
    "Board: My BBS                                    12-20-26\r\n"
    "\r\n"
    "Date: 12-20-26 (10:15)              Number: 1234\r\n"
    "  To: JOHN DOE                      Refer#: 1200\r\n"
    "From: SYSOP                           Read: NO\r\n"
    "Subj: Hello there                   Status: PUBLIC\r\n"
    "Conf: MAIN BOARD   (0)\r\n"
    "\r\n"
    "Hello John.\r\n";

// Returns the member names sorted, so that comparisons do not depend on the order in which the
// archiver stored them. The command runs in the root directory, so the archive path must be
// absolute. If unzip prints nothing, the result is empty.
std::vector<std::string> members(const std::string& archive) {
  RunResult r = run("/", {"unzip", "-Z1", archive});
  std::vector<std::string> names;
  size_t at = 0;
  while (at < r.out.size()) {
    size_t nl = r.out.find('\n', at);
    // For the output "A\nB\n", the first pass takes "A" and moves to offset 2, the second takes
    // "B" and moves to 4, the size, which ends the loop.
    names.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Frame, PackerTakesItsExtensionsAndUpperCasesTheBaseName) {
  Sandbox s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", kCapture);
  // BRDPACK ignores the extension typed: myboard.txt still reads MYBOARD.CAP and writes
  // MYBOARD.QWK, whereas DORPACK keeps the one it is given.
  RunResult r = s.go({"BRDPACK", "myboard.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(kit_testing::pathExists(s.tmp / "c/MAIL/MYBOARD.QWK"));
  EXPECT_EQ(kit_testing::readFile(s.tmp / "c/MAIL/MYBOARD.CAP"), kCapture);
  // WORK stays (removeWork 0) and is empty: everything went into the packet.
  EXPECT_TRUE(kit_testing::listDir(s.tmp / "start/WORK").empty());
}

TEST(Frame, FilesLeftInWorkGoIntoThePacketAndWorkIsRemovedWhenConfigured) {
  // The 1 turns on the removal of WORK at the end of a run.
  Sandbox s(1);
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", kCapture);
  kit_testing::makeDirs(s.tmp / "start/WORK");
  // No program makes this file, so finding it in the packet shows that the packer takes everything
  // in WORK and not just its own output.
  writeFile(s.tmp / "start/WORK/NEWS.TXT", "left by an earlier run");
  RunResult r = s.go({"BRDPACK", "myboard"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(members(s.tmp / "c/MAIL/MYBOARD.QWK"),
            (std::vector<std::string>{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT", "NEWS.TXT",
                                      "PERSONAL.NDX"}));
  EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK"));
}

TEST(Frame, PackingThatLeavesNoWholePacketIsReported) {
  KIT_COMMAND_PATH_ONLY("a PKZIP of the test's leaves the packet");
  // A stand-in archiver that does nothing, and one that leaves a cut archive and fails.
  for (const char* script : {"exit 0", "echo cut > \"$2\"; exit 1"}) {
    Sandbox s;
    writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", kCapture);
    kit_testing::makeDirs(s.tmp / "fakebin");
    writeFile(s.tmp / "fakebin/PKZIP", std::string("#!/bin/sh\n") + script + "\n");
    chmod((s.tmp / "fakebin/PKZIP").c_str(), 0755);
    RunResult r = s.go({kit_testing::binDir() + "/BRDPACK", "myboard"},
                       {"PATH=" + (s.tmp / "fakebin") + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 4) << script;
    EXPECT_NE(r.out.find("Number of messages processed: 1\nError ZIPping the file "
                         "C:\\MAIL\\MYBOARD.QWK\n"),
              std::string::npos)
        << r.out;
    // The converted files must survive a failed packing, so the messages are not lost along with
    // the packet.
    EXPECT_TRUE(kit_testing::pathExists(s.tmp / "start/WORK/MESSAGES.DAT")) << script;
    EXPECT_FALSE(kit_testing::pathExists(s.tmp / "c/MAIL/MYBOARD.QWK")) << script;
  }
}

TEST(Frame, PathsAsAShellUserTypesThem) {
  // Empty packet and reply directories make the argument alone decide where files are looked for.
  Sandbox s(0, "", "");
  const std::string msg =
      reliability::messageFile({reliability::replyBlocks("SYSOP", "Test", 0, "Hello"),
                                reliability::replyBlocks("ALL", "Hi", 5, "Yes")});
  // Puts a matching reply and mail packet into one directory, given relative to the sandbox root.
  // A reply run needs both.
  auto packets = [&](const std::string& dir) {
    kit_testing::makeDirs(s.tmp / dir);
    s.zip(dir + "/MYBOARD.REP", {{"MYBOARD.MSG", msg}});
    s.zip(dir + "/MYBOARD.QWK", {{"CONTROL.DAT", reliability::controlDat()}});
  };
  // A bare name with empty configured directories, a relative directory, an absolute host
  // path (starting with '/', so no switch, and holding an 'e' that must not mean echo): each
  // finds its packets where the shell would and writes its output beside them.
  packets("start");
  packets("start/sub");
  packets("else/where");
  struct Case {
    std::string arg, outputDir;
  } cases[] = {
      {"myboard", "start"},
      {"sub/myboard", "start/sub"},
      {s.tmp / "else/where/myboard", "else/where"},
  };
  std::string expected;
  for (const Case& c : cases) {
    RunResult r = s.go({"BRDPOST", c.arg});
    ASSERT_EQ(r.status, 0) << c.arg << r.out << r.err;
    std::string made = kit_testing::readFile(s.tmp / (c.outputDir + "/MYBOARD.PCB"));
    // The first run's script becomes the reference. The packets are the same in all three
    // directories, so the other scripts must match it byte for byte.
    if (expected.empty()) expected = made;
    EXPECT_EQ(made, expected) << c.arg;
  }
  // The three scripts are equal, so searching one is enough to show that no path was read as the
  // echo switch.
  EXPECT_EQ(expected.find("ECHO"), std::string::npos);
  // One-component forms stay switches.
  RunResult echo = s.go({"BRDPOST", "/E", "myboard"});
  EXPECT_EQ(echo.status, 0);

  writeFile(s.tmp / "start/MYBOARD.CAP", kCapture);
  RunResult packed = s.go({"BRDPACK", "myboard"});
  EXPECT_EQ(packed.status, 0) << packed.out;
  // The start directory already held a MYBOARD.QWK with one member, so four members show that a
  // new packet was made. A file left in WORK by the reply runs above would be a fifth.
  EXPECT_EQ(members(s.tmp / "start/MYBOARD.QWK").size(), 4u);
}

TEST(Frame, HostDirectoriesArePrintedAsTheHostWritesThem) {
  Sandbox s(0, "/nowhere/mail", "/nowhere/reply");
  RunResult r = s.go({"DORPACK", "mydoor"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "File /nowhere/mail/MYDOOR.ZIP cannot be found\n");
  // The argument brings its own directory, so the configured reply directory is not used. The
  // relative DOS form is resolved from the start directory and printed as a full host path.
  r = s.go({"BRDPOST", "sub\\mydoor"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "File " + s.tmp.path + "/start/sub/MYDOOR.REP cannot be found\n");
}

TEST(Frame, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
  Sandbox s;
  for (const char* p : kPrograms) {
    RunResult help = s.go({p, "--help"});
    EXPECT_EQ(help.status, 0) << p;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(help.out.rfind("Usage: " + std::string(p) + " ", 0), 0u) << help.out;
    RunResult version = s.go({p, "--version"});
    EXPECT_EQ(version.status, 0) << p;
    // The 8 is a seven-letter program name plus a blank. It fits because all four names have seven
    // letters.
    EXPECT_EQ(version.out.substr(0, 8), std::string(p) + " ") << version.out;
    // The first newline must also be the last character, so the version is exactly one line.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
  }
  EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK"));
  RunResult help = s.go({kit_testing::binDir() + "/kestcfg", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: kestcfg", 0), 0u);
  EXPECT_EQ(s.go({kit_testing::binDir() + "/kestcfg", "--version"}).status, 0);
}

// A help that wraps on an 80-column terminal is hard to read; tabs count to the next stop.
TEST(Frame, EveryHelpFitsEightyColumns) {
  Sandbox s;
  std::vector<std::string> programs(std::begin(kPrograms), std::end(kPrograms));
  programs.push_back(kit_testing::binDir() + "/kestcfg");
  programs.push_back(kit_testing::binDir() + "/qwkheaders");
  for (const std::string& p : programs) {
    RunResult help = s.go({p, "--help"});
    EXPECT_EQ(help.status, 0) << p;
    size_t column = 0;
    for (char c : help.out) {
      if (c == '\n') {
        column = 0;
        continue;
      }
      // A tab moves to the next multiple of 8: from column 10 to 16, and from column 8 also to 16.
      // Any other byte counts as one column.
      column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
      EXPECT_LE(column, 80u) << p << ":\n" << help.out;
      // Stops at the first overlong line, so that a program reports one failure and not one for
      // each further character.
      if (column > 80) break;
    }
  }
}

TEST(Frame, ReplyRunRemovesWhatThePacketHeldAndThenWork) {
  Sandbox s(1);
  // A single 128-byte block is only the block that leads a message file, with no replies after it.
  // That is why both scripts below hold nothing but the line J;0.
  std::string msg(128, ' ');
  writeFile(s.tmp / "c/REPLY/MYBOARD.MSG", msg);
  // Neither program converts this member, so WORK being gone afterwards shows that everything
  // unpacked is cleared away, not just the files the run reads.
  writeFile(s.tmp / "c/REPLY/EXTRA.TXT", "extra");
  kit_testing::zipFiles(s.tmp / "c/REPLY", s.tmp / "c/REPLY/MYBOARD.REP",
                        {"MYBOARD.MSG", "EXTRA.TXT"});
  writeFile(s.tmp / "c/MAIL/CONTROL.DAT", "B\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n0\r\n");
  kit_testing::zipFiles(s.tmp / "c/MAIL", s.tmp / "c/MAIL/MYBOARD.QWK", {"CONTROL.DAT"});
  // The second program runs on the same two packets, so the first must leave them in place. Their
  // scripts differ in extension, .PCB and .ZPM, and do not overwrite each other.
  for (const char* p : {"BRDPOST", "DORPOST"}) {
    RunResult r = s.go({p, "myboard"});
    EXPECT_EQ(r.status, 0) << p << r.out << r.err;
    EXPECT_FALSE(kit_testing::pathExists(s.tmp / "start/WORK")) << p;
  }
  EXPECT_EQ(kit_testing::readFile(s.tmp / "c/REPLY/MYBOARD.PCB"), "J;0\r\n");
  EXPECT_EQ(kit_testing::readFile(s.tmp / "c/REPLY/MYBOARD.ZPM"), "J;0\r\n");
}

}  // namespace
