// The four programs given hostile input: archive members that try to reach outside WORK,
// links, overlong names and names that differ only in case; file names and configured
// directories that hold the command interpreter's special characters; bodies that hold
// the output formats' own control lines and bytes. Nothing may be written outside WORK and
// the output path, and no command but the archivers may run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability_kit.h"

namespace {

using reliability::makeZip;
using reliability::program;
using reliability::Sandbox;
using reliability::ZipEntry;

constexpr uint32_t kLink = 0120777;

// Every file of the sandbox that is new, changed or gone lies under one of `allowed`.
void expectChangesOnlyUnder(const Sandbox& s, const std::map<std::string, std::string>& before,
                            const std::vector<std::string>& allowed) {
  auto after = reliability::snapshot(s.tmp.path);
  auto isAllowed = [&](const std::string& path) {
    for (const std::string& a : allowed)
      if (path.compare(0, (s / a).size(), s / a) == 0) return true;
    return false;
  };
  for (const auto& [path, bytes] : after) {
    auto old = before.find(path);
    if (old == before.end() || old->second != bytes) {
      EXPECT_TRUE(isAllowed(path)) << path << " written outside WORK and the output";
    }
  }
  for (const auto& [path, bytes] : before) {
    if (!after.count(path)) {
      EXPECT_TRUE(isAllowed(path)) << path << " deleted";
    }
  }
}

// No entry anywhere in the sandbox is a symbolic link made by the run.
void expectNoLinks(const Sandbox& s) {
  for (const auto& [path, bytes] : reliability::snapshot(s.tmp.path))
    EXPECT_NE(bytes.compare(0, 3, "-> "), 0) << path << " is a link";
}

// Members that try to leave WORK or to be something other than a plain file, around the
// one member the program needs.
std::vector<ZipEntry> hostileMembers(Sandbox& s, const ZipEntry& needed) {
  std::string outside = s / "outside";
  kit_testing::makeDirs(outside);
  return {
      {"../ESCAPED.TXT", "up one"},
      {"..\\BACKSLASH.TXT", "up one, DOS style"},
      {outside + "/ABSOLUTE.TXT", "absolute"},
      {"LINK.TXT", s / "kest/KESTRL.CFG", kLink},
      {"LINKDIR/", "", 040755},
      {std::string(300, 'L') + ".TXT", "overlong"},
      needed,
      {"sub/dir/../../UPPER.TXT", "nested"},
  };
}

TEST(Attacks, ArchiveMembersStayInsideWork) {
  Sandbox s;
  s.writeInputs();
  std::string capture = reliability::doorCapture(2);
  kit_testing::writeFile(s / "c/MAIL/MYDOOR.ZIP",
                         makeZip(hostileMembers(s, {"MYDOOR.TXT", capture})));
  std::string msg = reliability::messageFile({reliability::replyBlocks("ALL", "Hi", 0, "Yes")});
  for (const char* base : {"MYDOOR", "MYBOARD"})
    kit_testing::writeFile(s / ("c/REPLY/" + std::string(base) + ".REP"),
                           makeZip(hostileMembers(s, {std::string(base) + ".MSG", msg})));

  struct Run {
    const char* program;
    const char* arg;
    const char* output;
  };
  for (const Run& run : {Run{"DORPACK", "MYDOOR", "c/MAIL/MYDOOR.QWK"},
                         Run{"DORPOST", "MYDOOR", "c/REPLY/MYDOOR.ZPM"},
                         Run{"BRDPOST", "MYBOARD", "c/REPLY/MYBOARD.PCB"}}) {
    SCOPED_TRACE(run.program);
    auto before = reliability::snapshot(s.tmp.path);
    kit_testing::RunResult r = s.go({run.program, run.arg});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(kit_testing::pathExists(s / run.output));
    expectChangesOnlyUnder(s, before, {"start/WORK/", run.output});
    expectNoLinks(s);
    EXPECT_FALSE(kit_testing::pathExists(s / "start/ESCAPED.TXT"));
    EXPECT_FALSE(kit_testing::pathExists(s / "outside/ABSOLUTE.TXT"));
  }
  // The members came in under their bare names and went again when the run ended, the link
  // and the directory never came in.
  auto left = kit_testing::listDir(s / "start/WORK");
  EXPECT_FALSE(std::count(left.begin(), left.end(), "ESCAPED.TXT"));
  EXPECT_FALSE(std::count(left.begin(), left.end(), "LINK.TXT"));
  EXPECT_FALSE(std::count(left.begin(), left.end(), "LINKDIR"));
}

TEST(Attacks, LinkNamedAsTheNeededFileIsNotFollowed) {
  Sandbox s;
  s.writeInputs();
  // A file outside that the link points at, which would convert cleanly if it were read.
  kit_testing::writeFile(s / "secret.txt", reliability::doorCapture(1, "SECRET TEXT"));
  kit_testing::writeFile(s / "c/MAIL/MYDOOR.ZIP",
                         makeZip({{"MYDOOR.TXT", s / "secret.txt", kLink}}));
  kit_testing::writeFile(s / "c/REPLY/MYDOOR.REP",
                         makeZip({{"MYDOOR.MSG", s / "secret.txt", kLink}}));
  auto before = reliability::snapshot(s.tmp.path);

  kit_testing::RunResult door = s.go({"DORPACK", "MYDOOR"});
  EXPECT_EQ(door.status, 5);
  EXPECT_EQ(reliability::lastLine(door.out), "Error openning the file MYDOOR.TXT");
  kit_testing::RunResult reply = s.go({"DORPOST", "MYDOOR"});
  EXPECT_EQ(reply.status, 6);
  EXPECT_EQ(reliability::lastLine(reply.out), "Unable to open the file MYDOOR.MSG");
  expectChangesOnlyUnder(s, before, {"start/WORK/"});
  expectNoLinks(s);
}

TEST(Attacks, MembersDifferingOnlyInCaseGiveOneFile) {
  Sandbox s;
  s.writeInputs();
  kit_testing::writeFile(s / "c/MAIL/MYDOOR.ZIP",
                         makeZip({{"mydoor.txt", reliability::doorCapture(1, "FIRST")},
                                  {"MYDOOR.TXT", reliability::doorCapture(2, "SECOND")},
                                  {"MyDoor.Txt", reliability::doorCapture(3, "THIRD")}}));
  kit_testing::RunResult r = s.go({"DORPACK", "MYDOOR"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The members replace one another in the order stored: the last one is converted.
  std::string count = reliability::lastLine(r.out);
  EXPECT_EQ(count.substr(count.find(':')), count.find(": ") == std::string::npos ? ":3" : ": 3");
  // Unpacking again into the same WORK keeps one file, never a second spelling beside it.
  kit_testing::RunResult again =
      kit_testing::run(s / "start/WORK", {"PKUNZIP", "-o", s / "c/MAIL/MYDOOR.ZIP"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(kit_testing::listDir(s / "start/WORK").size(), 1u);
}

TEST(Attacks, OutputThatWouldReplaceAnInputIsRefused) {
  Sandbox s;
  s.writeInputs();
  // Archives named with the extension of the output: the argument's extension names them.
  kit_testing::writeFile(s / "c/MAIL/MYDOOR.QWK",
                         makeZip({{"MYDOOR.TXT", reliability::doorCapture(1)}}));
  kit_testing::writeFile(s / "c/REPLY/MYBOARD.PCB",
                         kit_testing::readFile(s / "c/REPLY/MYBOARD.REP"));
  kit_testing::writeFile(s / "c/MAIL/MYBOARD.PCB", kit_testing::readFile(s / "c/MAIL/MYBOARD.QWK"));
  kit_testing::writeFile(s / "c/REPLY/MYDOOR.ZPM", kit_testing::readFile(s / "c/REPLY/MYDOOR.REP"));
  struct Case {
    const char* program;
    const char* arg;
    std::string input;
  };
  for (const Case& c : {Case{"DORPACK", "mydoor.qwk", "C:\\MAIL\\MYDOOR.qwk"},
                        Case{"BRDPOST", "MYBOARD.PCB", "C:\\REPLY\\MYBOARD.PCB"},
                        Case{"DORPOST", "MYDOOR.ZPM", "C:\\REPLY\\MYDOOR.ZPM"}}) {
    SCOPED_TRACE(c.program);
    auto before = reliability::snapshot(s.tmp.path);
    kit_testing::RunResult r = s.go({c.program, c.arg});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "The file " + c.input + " would be overwritten by the output of this run\n");
    expectChangesOnlyUnder(s, before, {});
    EXPECT_FALSE(kit_testing::pathExists(s / "start/WORK"));
  }
}

// A command interpreter that logs each command line before it runs it.
std::string loggingInterpreter(Sandbox& s) {
  std::string path = s / "fake/logsh";
  kit_testing::writeFile(path, "#!/bin/sh\nprintf '%s\\n--\\n' \"$2\" >> " + (s / "commands") +
                                   "\nexec /bin/sh \"$@\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

// Each logged command line is one of the archiver commands with its path quoted whole; on the
// kit's own archiver, none is logged.
void expectOnlyArchiverCommands(const Sandbox& s, size_t count) {
  // The kit's own archiver starts no command at all.
  if (!kit_testing::onCommandPath()) {
    EXPECT_FALSE(kit_testing::pathExists(s / "commands"));
    return;
  }
  std::string log = kit_testing::readFile(s / "commands");
  size_t n = 0;
  for (size_t at = 0; at < log.size(); ++n) {
    size_t end = log.find("\n--\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string line = log.substr(at, end - at);
    EXPECT_TRUE(line.rfind("PKZIP -m '", 0) == 0 || line.rfind("PKUNZIP -o '", 0) == 0) << line;
    at = end + 4;
  }
  EXPECT_EQ(n, count) << log;
}

// Names of files the injected commands would make, wherever they ran.
const char* const kMarkers[] = {"PWN1", "PWN2", "PWN3", "PWN4", "pwn1", "pwn2", "pwn3", "pwn4"};

void expectNoMarkers(const Sandbox& s) {
  for (const auto& [path, bytes] : reliability::snapshot(s.tmp.path))
    for (const char* m : kMarkers)
      EXPECT_EQ(std::filesystem::path(path).filename().string().find(m), std::string::npos)
          << path << ": an injected command ran";
}

TEST(Attacks, SpecialCharactersInArgumentsReachNoCommand) {
  // Directories as the argument gives them (DOS form, below C:), each one a real directory.
  const std::string dirs[] = {
      "A B;C|D$(touch PWN1)",
      "`touch PWN2`'E\"F",
      "G&H>I<J*K?\\$(touch PWN3)",
      "NL\nDIR ; touch PWN4",
  };
  for (const std::string& dir : dirs) {
    SCOPED_TRACE(dir);
    Sandbox s;
    std::string hostDir = dir;
    std::replace(hostDir.begin(), hostDir.end(), '\\', '/');
    kit_testing::makeDirs(s / ("c/" + hostDir));
    kit_testing::writeFile(s / ("c/" + hostDir + "/MYBOARD.CAP"), reliability::boardCapture(2));
    s.doorPacket(reliability::doorCapture(2));
    std::filesystem::rename(s / "c/MAIL/MYDOOR.ZIP", s / ("c/" + hostDir + "/MYDOOR.ZIP"));
    std::string msg = reliability::messageFile({reliability::replyBlocks("ALL", "Hi", 0, "Yes")});
    s.replyPackets("MYBOARD", msg);
    for (const char* f : {"c/REPLY/MYBOARD.REP", "c/MAIL/MYBOARD.QWK"})
      std::filesystem::rename(
          s / f, s / ("c/" + hostDir + "/" + std::filesystem::path(f).filename().string()));
    std::string comspec = "COMSPEC=" + loggingInterpreter(s);
    std::string arg = "C:\\" + dir + "\\";

    auto before = reliability::snapshot(s.tmp.path);
    kit_testing::RunResult board = s.go({"BRDPACK", arg + "MYBOARD"}, {comspec});
    EXPECT_EQ(board.status, 0) << board.out << board.err;
    EXPECT_TRUE(kit_testing::pathExists(s / ("c/" + hostDir + "/MYBOARD.QWK")));
    kit_testing::RunResult post = s.go({"BRDPOST", arg + "MYBOARD"}, {comspec});
    EXPECT_EQ(post.status, 0) << post.out << post.err;
    kit_testing::RunResult door = s.go({"DORPACK", arg + "MYDOOR"}, {comspec});
    EXPECT_EQ(door.status, 0) << door.out << door.err;
    expectOnlyArchiverCommands(s, 1 + 2 + 2);
    expectNoMarkers(s);
    expectChangesOnlyUnder(
        s, before,
        {"start/WORK/", "commands", "c/" + hostDir + "/MYBOARD.", "c/" + hostDir + "/MYDOOR.QWK"});
  }
}

TEST(Attacks, SpecialCharactersInConfiguredDirectories) {
  Sandbox s;
  // POSIX directories as KESTRL.CFG may give them, at most 63 characters.
  std::string mail = s / "m $(touch PWN1);`touch PWN2`|'\"";
  std::string reply = s / "r\n$(touch PWN3)&;touch PWN4";
  ASSERT_LE(mail.size(), 63u);
  ASSERT_LE(reply.size(), 63u);
  kit_testing::makeDirs(mail);
  kit_testing::makeDirs(reply);
  kit_testing::writeReaderConfig(s / "kest/KESTRL.CFG", "JOHN DOE", mail, reply, 1);
  kit_testing::writeFile(mail + "/MYBOARD.CAP", reliability::boardCapture(2));
  s.doorPacket(reliability::doorCapture(2));
  std::filesystem::rename(s / "c/MAIL/MYDOOR.ZIP", mail + "/MYDOOR.ZIP");
  std::string comspec = "COMSPEC=" + loggingInterpreter(s);

  auto before = reliability::snapshot(s.tmp.path);
  kit_testing::RunResult board = s.go({"BRDPACK", "myboard"}, {comspec});
  EXPECT_EQ(board.status, 0) << board.out << board.err;
  kit_testing::RunResult door = s.go({"DORPACK", "mydoor"}, {comspec});
  EXPECT_EQ(door.status, 0) << door.out << door.err;
  // The reply packets the reader would have made, beside the mail packets just built.
  std::string msg = reliability::messageFile({reliability::replyBlocks("ALL", "Hi", 0, "Yes")});
  for (const char* base : {"MYBOARD", "MYDOOR"})
    kit_testing::writeFile(reply + "/" + base + ".REP",
                           makeZip({{std::string(base) + ".MSG", msg}}));
  kit_testing::RunResult post = s.go({"BRDPOST", "myboard"}, {comspec});
  EXPECT_EQ(post.status, 0) << post.out << post.err;
  kit_testing::RunResult zpm = s.go({"DORPOST", "-e", "mydoor"}, {comspec});
  EXPECT_EQ(zpm.status, 0) << zpm.out << zpm.err;

  EXPECT_TRUE(kit_testing::pathExists(mail + "/MYBOARD.QWK"));
  EXPECT_TRUE(kit_testing::pathExists(mail + "/MYDOOR.QWK"));
  EXPECT_TRUE(kit_testing::pathExists(reply + "/MYBOARD.PCB"));
  EXPECT_TRUE(kit_testing::pathExists(reply + "/MYDOOR.ZPM"));
  expectOnlyArchiverCommands(s, 1 + 2 + 2 + 2);
  expectNoMarkers(s);
  std::string mailName = std::filesystem::path(mail).filename();
  std::string replyName = std::filesystem::path(reply).filename();
  expectChangesOnlyUnder(s, before,
                         {"start/WORK", "commands", mailName + "/MYBOARD.QWK",
                          mailName + "/MYDOOR.QWK", replyName + "/"});
}

// The file as the board reads it: CR bytes dropped, a line ending at each LF.
std::vector<std::string> boardLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  lines.pop_back();
  return lines;
}

TEST(Attacks, BodiesCannotEndARecordOrCommandTheEditor) {
  Sandbox s;
  s.writeInputs();
  // Quoted text that holds the board's end mark (plain, behind a CR, before blanks), a forged
  // record after it, the door editor's Ctrl-U commands, and LF bytes in To and Subject.
  std::string body =
      "Quoting:\xe3***EOM***\xe3"
      "E\xe3SYSOP\xe3"
      "Forged\xe3\xe3"
      "forged body\xe3"
      "***EOM***\r\xe3\r***EOM***\xe3***EOM***   \xe3\x15S\xe3\x15"
      "A\xe3"
      "end";
  std::string msg =
      reliability::messageFile({reliability::replyBlocks("ALL\nE", "Re\n\x15S", 0, body),
                                reliability::replyBlocks("SYSOP", "Plain", 5, "Second")});
  s.replyPackets("MYBOARD", msg);
  s.replyPackets("MYDOOR", msg);

  kit_testing::RunResult board = s.go({"BRDPOST", "MYBOARD"});
  ASSERT_EQ(board.status, 0) << board.out;
  auto lines = boardLines(kit_testing::readFile(s / "c/REPLY/MYBOARD.PCB"));
  // Two records, read back by position: E, To, Subject, status, body up to ***EOM***.
  std::vector<std::string> records;
  for (size_t i = 1; i < lines.size();) {
    if (lines[i] == "***JNC***") i += 2;
    ASSERT_LT(i + 3, lines.size());
    EXPECT_EQ(lines[i], "E");
    records.push_back(lines[i + 1] + "|" + lines[i + 2]);
    i += 4;
    while (i < lines.size() && lines[i] != "***EOM***") ++i;
    ++i;
  }
  EXPECT_EQ(records, (std::vector<std::string>{"ALL E|Re \x15S", "SYSOP|Plain"}));

  kit_testing::RunResult door = s.go({"DORPOST", "MYDOOR"});
  ASSERT_EQ(door.status, 0) << door.out;
  std::string zpm = kit_testing::readFile(s / "c/REPLY/MYDOOR.ZPM");
  // The only editor commands are the two saves that end the replies.
  EXPECT_EQ(std::count(zpm.begin(), zpm.end(), '\x15'), 2) << zpm;
  EXPECT_NE(zpm.find("ALL E\r\nRe ^S\r\n"), std::string::npos) << zpm;
}

}  // namespace
