// What a user at a shell sees: help and version, mistaken options, the hints on standard
// error beside the one-line failures (whose standard output stays as it was), the warning for
// a reply packet of another board, and the line shown on a terminal while an archiver runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/support.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::Sandbox;
using kit_testing::writeFile;

const char* const kPrograms[] = {"BRDPACK", "DORPACK", "DORPOST", "BRDPOST"};

std::string sample(const std::string& name) {
  return readFile(kit_testing::sourceDir() + "/demo/samples/" + name);
}

std::string usageOf(const std::string& program) {
  Sandbox s;
  return s.go({program}).out;
}

// The SYNOPSIS of the program's manual page as `man` shows it, as --help begins: "Usage: "
// before the first line, as much room before the others.
std::string synopsis(const std::string& program) {
  std::string name = program;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string page = kit_testing::sourceDir() + "/man/" + name + ".1";
  RunResult shown = kit_testing::run("/", {"groff", "-man", "-Tascii", "-P-cbou", page});
  EXPECT_EQ(shown.status, 0) << shown.err;
  size_t from = shown.out.find("SYNOPSIS\n");
  size_t to = shown.out.find("\n\nDESCRIPTION", from);
  if (from == std::string::npos || to == std::string::npos) return "no SYNOPSIS in " + page;
  std::string lines = shown.out.substr(from + 9, to + 1 - from - 9);
  // groff indents by 7 columns, as many as "Usage: " takes.
  return "Usage:" + lines.substr(6);
}

// One line of standard error that holds every one of `parts`.
void expectOneLineHolding(const std::string& err, const std::vector<std::string>& parts) {
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  for (const std::string& part : parts) EXPECT_NE(err.find(part), std::string::npos) << err;
}

TEST(UserMessages, HelpNamesOptionsEnvironmentAndThePageWithin80Columns) {
  Sandbox s;
  const std::string readme = readFile(kit_testing::sourceDir() + "/README.md");
  for (const char* p : kPrograms) {
    std::string program = p;
    RunResult help = s.go({p, "--help"});
    EXPECT_EQ(help.status, 0);
    // One wording of the usage: --help, the manual's SYNOPSIS, README's usage.
    const std::string usage = synopsis(p);
    EXPECT_EQ(help.out.rfind(usage + "\n", 0), 0u) << help.out << "\n" << usage;
    EXPECT_NE(readme.find("\n    " + usage.substr(7, usage.find('\n') - 7) + "\n"),
              std::string::npos)
        << usage;
    std::vector<std::string> wanted = {"--help",  "--version", "KESTDIR",         "DOSDRIVE_X",
                                       "COMSPEC", "PATH",      "PKUNZIP_LIMIT_MB"};
    if (program.find("POST") != std::string::npos) wanted.push_back("-E, /E");
    for (const std::string& w : wanted) EXPECT_NE(help.out.find(w), std::string::npos) << p << w;
    EXPECT_TRUE(kit_testing::endsWith(help.out, "\nSee " + program + "(1).\n")) << help.out;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      size_t column = 0;
      for (char c : line) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
      EXPECT_LE(column, 80u) << p << ": " << line;
    }
    RunResult version = s.go({p, "--version"});
    EXPECT_EQ(version.out.rfind(program + " 1.0", 0), 0u) << version.out;
    EXPECT_TRUE(kit_testing::endsWith(version.out, " (Kestrel mail kit 1.0.0)\n")) << version.out;
  }
  EXPECT_FALSE(pathExists(s.tmp / "start/WORK"));
}

// A word such as -q is a mistake, not a capture to look for; ./-q is the file of that name.
TEST(UserMessages, PackersRefuseUnknownOptionsWithTheUsage) {
  for (const char* p : {"BRDPACK", "DORPACK"}) {
    for (const char* option : {"-q", "-v", "--verbose", "-", "--layout-of-my-own"}) {
      Sandbox s;
      for (const std::vector<std::string>& argv :
           std::vector<std::vector<std::string>>{{p, option}, {p, "myboard", option}}) {
        RunResult r = s.go(argv);
        EXPECT_EQ(r.status, 1) << p << option;
        EXPECT_EQ(r.out, usageOf(p)) << p << option;
        expectOneLineHolding(r.err, {option, "C:\\MAIL\\" + std::string(option)});
        EXPECT_FALSE(pathExists(s.tmp / "start/WORK"));
      }
    }
  }
  Sandbox s;
  writeFile(s.tmp / "c/MAIL/-Q.CAP", sample("MYBOARD.CAP"));
  RunResult r = s.go({"BRDPACK", "C:\\MAIL\\-q"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(pathExists(s.tmp / "c/MAIL/-Q.QWK"));
}

// Every place tried, as the host path it became, and a kestcfg command to paste: with
// KESTDIR unset it makes the user's own file, and without DOSDRIVE_C it names host
// directories, which need no drive.
TEST(UserMessages, AMissingConfigurationNamesThePlacesTriedAndHowToMakeOne) {
  Sandbox s;
  const std::string start = s.tmp / "start";
  const std::string here = start + "/KESTRL.CFG (KESTDIR is unset: the current directory)";
  const std::string own =
      ", then as " + (s.tmp / "home/.config/kestrel-kit/KESTRL.CFG") + " (the user's own)";
  const std::string dosDirs = "--packet-dir 'C:\\MAIL' --reply-dir 'C:\\REPLY'";
  const std::string hostDirs = "--packet-dir '" + start + "' --reply-dir '" + start + "'";
  struct Case {
    std::vector<std::string> env;
    std::string places;
    std::string command;
  } cases[] = {
      {{"KESTDIR=" + (s.tmp / "no where")},
       s.tmp / "no where/KESTRL.CFG (KESTDIR names its directory)",
       "kestcfg '" + (s.tmp / "no where/KESTRL.CFG") + "' --name 'YOUR NAME' " + dosDirs},
      {{"KESTDIR"}, here + own, "kestcfg --name 'YOUR NAME' " + dosDirs},
      {{"KESTDIR", "DOSDRIVE_C"}, here + own, "kestcfg --name 'YOUR NAME' " + hostDirs},
      {{"KESTDIR", "HOME"},
       here,
       "kestcfg '" + start + "/KESTRL.CFG' --name 'YOUR NAME' " + dosDirs},
      {{"KESTDIR=C:\\NO WHERE", "DOSDRIVE_C"},
       "/NO WHERE/KESTRL.CFG (KESTDIR names its directory; C: is / here, as DOSDRIVE_C is unset)",
       "kestcfg '/NO WHERE/KESTRL.CFG' --name 'YOUR NAME' " + hostDirs},
  };
  for (const Case& c : cases) {
    for (const char* p : kPrograms) {
      RunResult r = s.go({p, "myboard"}, c.env);
      EXPECT_EQ(r.status, 9) << p;
      EXPECT_EQ(r.out, "Error processing the Kestrel configuration file\n") << p;
      EXPECT_EQ(r.err, std::string(p) + ": KESTRL.CFG was looked for as " + c.places +
                           "; make one with: " + c.command + "\n");
    }
  }
}

// An input looked for through a drive that no DOSDRIVE_X maps: the host path tried and the
// variable that would move it. With the drive mapped, a missing input gets no hint.
TEST(UserMessages, AnInputThroughAnUnmappedDriveNamesTheHostPathAndTheVariable) {
  Sandbox s;
  struct Case {
    const char* program;
    int status;
    std::string path;
  } cases[] = {{"BRDPACK", 5, "MAIL\\MYBOARD.CAP"},
               {"DORPACK", 2, "MAIL\\MYBOARD.ZIP"},
               {"DORPOST", 2, "REPLY\\MYBOARD.REP"},
               {"BRDPOST", 2, "REPLY\\MYBOARD.REP"}};
  for (const Case& c : cases) {
    RunResult r = s.go({c.program, "myboard"}, {"DOSDRIVE_C"});
    EXPECT_EQ(r.status, c.status) << c.program;
    std::string host = "/" + c.path;
    host[host.find('\\')] = '/';
    EXPECT_EQ(r.err, std::string(c.program) + ": C: is / here, as DOSDRIVE_C is unset: C:\\" +
                         c.path + " was looked for as " + host +
                         "; set DOSDRIVE_C to the directory that stands for C:\n");
    EXPECT_EQ(s.go({c.program, "myboard"}).err, "") << c.program;
  }
  // The mail packet of a reply converter, once its reply packet is found, on drive D:.
  Sandbox d(0, "D:\\MAIL", "C:\\REPLY");
  writeFile(d.tmp / "c/REPLY/MYBOARD.REP", sample("MYBOARD.REP"));
  RunResult r = d.go({"BRDPOST", "myboard"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err,
            "BRDPOST: D: is / here, as DOSDRIVE_D is unset: D:\\MAIL\\MYBOARD.QWK was looked for "
            "as /MAIL/MYBOARD.QWK; set DOSDRIVE_D to the directory that stands for D:\n");
}

// An output directory that takes no new file: the system's reason and the directory, not
// what zip's status was. Root writes anywhere, so as root the run is nobody's (setpriv).
TEST(UserMessages, AReadOnlyOutputDirectoryGivesTheReasonAndTheDirectory) {
  bool root = ::geteuid() == 0;
  if (root && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
  struct Case {
    const char* program;
    const char* arg;
    const char* dir;  // the read-only one, below c/
    const char* line;
    std::string hint;
  } cases[] = {
      {"BRDPACK", "MYBOARD", "MAIL", "Error ZIPping the file C:\\MAIL\\MYBOARD.QWK", "PKZIP: "},
      {"DORPACK", "MYDOOR", "MAIL", "Error ZIPping the file C:\\MAIL\\MYDOOR.QWK", "PKZIP: "},
      {"BRDPOST", "MYBOARD", "REPLY", "Error openning the file C:\\REPLY\\MYBOARD.PCB",
       "BRDPOST: C:\\REPLY\\MYBOARD.PCB cannot be made in "},
      {"DORPOST", "MYDOOR", "REPLY", "Error openning the file C:\\REPLY\\MYDOOR.ZPM",
       "DORPOST: C:\\REPLY\\MYDOOR.ZPM cannot be made in "},
  };
  for (const Case& c : cases) {
    reliability::Sandbox s;
    s.writeInputs();
    for (const char* dir : {"", "/start", "/kest", "/kest/KESTRL.CFG", "/c", "/c/MAIL", "/c/REPLY"})
      ::chmod((s.tmp.path + dir).c_str(), 0777);
    ::chmod((s.tmp / "c/" + c.dir).c_str(), 0555);
    std::vector<std::string> argv = {c.program, c.arg};
    if (root)
      argv.insert(argv.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    RunResult r = s.go(argv);
    EXPECT_EQ(reliability::lastLine(r.out), c.line) << r.out;
    expectOneLineHolding(
        r.err, {c.hint, "the directory " + (s.tmp / "c/") + c.dir + ": Permission denied"});
    EXPECT_EQ(r.err.find("status"), std::string::npos) << r.err;
  }
}

// A whole packet whose name the earlier one's place does not take: the system's reason.
TEST(UserMessages, APacketThatCannotReplaceTheEarlierOneGivesTheReason) {
  for (const reliability::Program& p : {reliability::kBrdpack, reliability::kDorpack}) {
    reliability::Sandbox s;
    s.writeInputs();
    std::filesystem::remove(s / p.output);
    kit_testing::makeDirs(s / p.output);
    writeFile(s / (std::string(p.output) + "/KEEP.TXT"), "a directory of the user's");
    RunResult r = s.go({p.name, p.arg});
    EXPECT_EQ(r.status, 4) << p.name;
    const std::string dos = std::string("C:\\MAIL\\") + p.arg + ".QWK";
    EXPECT_EQ(reliability::lastLine(r.out), "Error ZIPping the file " + dos) << r.out;
    EXPECT_EQ(r.err, std::string(p.name) + ": the new packet cannot replace " + dos +
                         ": Is a directory\n");
    EXPECT_EQ(readFile(s / (std::string(p.output) + "/KEEP.TXT")), "a directory of the user's");
  }
}

struct BoardPair : Sandbox {
  BoardPair() {
    writeFile(tmp / "c/MAIL/MYBOARD.QWK", sample("MYBOARD.QWK"));
    writeFile(tmp / "c/REPLY/MYBOARD.REP", sample("MYBOARD.REP"));
  }
  std::string message() {
    unpack(tmp / "c/REPLY/MYBOARD.REP", "msg");
    return readFile(tmp / "msg/MYBOARD.MSG");
  }
};

TEST(UserMessages, AnExtensionNamingBothPacketsGetsAHint) {
  BoardPair s;
  RunResult r = s.go({"BRDPOST", "MYBOARD.REP"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "File C:\\MAIL\\MYBOARD.REP cannot be found\n");
  expectOneLineHolding(r.err, {"without", "BRDPOST MYBOARD"});
  r = s.go({"DORPOST", "myboard.qwk"});
  EXPECT_EQ(r.status, 2);
  expectOneLineHolding(r.err, {"DORPOST MYBOARD"});
  // With one directory for both, the reply packet is found as the mail packet too.
  writeFile(s.tmp / "c/MAIL/MYBOARD.REP", sample("MYBOARD.REP"));
  r = s.go({"BRDPOST", "C:\\MAIL\\MYBOARD.REP"});
  EXPECT_EQ(r.status, 8) << r.out;
  // PKUNZIP's own complaint about the missing CONTROL.DAT follows the hint.
  EXPECT_EQ(r.err.rfind("BRDPOST: the extension .REP names both", 0), 0u) << r.err;
  // Without an extension, or with one that finds both packets, nothing is hinted.
  EXPECT_EQ(s.go({"BRDPOST", "OTHER"}).err, "");
  writeFile(s.tmp / "c/MAIL/MYBOARD.PKT", sample("MYBOARD.QWK"));
  writeFile(s.tmp / "c/REPLY/MYBOARD.PKT", sample("MYBOARD.REP"));
  r = s.go({"BRDPOST", "MYBOARD.PKT"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(UserMessages, AReplyPacketOfAnotherBoardIsConvertedWithAWarning) {
  BoardPair s;
  RunResult same = s.go({"BRDPOST", "MYBOARD"});
  ASSERT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(same.err, "");
  const std::string pcb = readFile(s.tmp / "c/REPLY/MYBOARD.PCB");
  const std::string original = s.message();
  // The ID in either case is the same board.
  struct Case {
    const char* id;
    const char* named;  // as the warning names it; nullptr: no warning
  } cases[] = {{"OTHERBBS", "\"OTHERBBS\""}, {"        ", nullptr}, {"myboard ", nullptr}};
  for (const Case& c : cases) {
    std::string msg = original;
    msg.replace(0, 8, c.id);
    s.zip("c/REPLY/MYBOARD.REP", {{"MYBOARD.MSG", msg}});
    RunResult r = s.go({"BRDPOST", "MYBOARD"});
    EXPECT_EQ(r.status, 0) << c.id;
    EXPECT_EQ(r.out, same.out) << c.id;
    EXPECT_EQ(readFile(s.tmp / "c/REPLY/MYBOARD.PCB"), pcb) << c.id;
    if (c.named == nullptr) {
      EXPECT_EQ(r.err, "");
    } else {
      expectOneLineHolding(r.err, {"warning", c.named, "\"MYBOARD\"", "C:\\REPLY\\MYBOARD.REP"});
    }
  }  // A mail packet whose CONTROL.DAT names no board gives nothing to compare with.
  s.unpack(s.tmp / "c/MAIL/MYBOARD.QWK", "qwk");
  std::string control = readFile(s.tmp / "qwk/CONTROL.DAT");
  control.replace(control.find("00000,MYBOARD"), 13, "00000,");
  s.zip("c/MAIL/MYBOARD.QWK", {{"CONTROL.DAT", control}});
  RunResult r = s.go({"BRDPOST", "MYBOARD"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
}

// The conference names are printed as CONTROL.DAT is read, before the line that says the
// reply packet holds no message file for the name given.
TEST(UserMessages, ConferenceNamesComeBeforeAMissingMessageFile) {
  Sandbox s;
  s.zip("c/REPLY/FOO.REP", {{"BAR.MSG", std::string(128, ' ')}});
  s.zip("c/MAIL/FOO.QWK", {{"CONTROL.DAT",
                            "B\r\n\r\n\r\n\r\n00000,FOO\r\n\r\n\r\n\r\n0\r\n0\r\n2\r\n"
                            "0\r\nMAIN BOARD\r\n1\r\nONE\r\n"}});
  for (const char* p : {"BRDPOST", "DORPOST"}) {
    RunResult r = s.go({p, "foo"});
    EXPECT_EQ(r.status, 6) << p;
    EXPECT_EQ(r.out, "MAIN BOARD\nONE\nUnable to open the file FOO.MSG\n") << p;
  }
}

// Runs `argv` with standard output on a terminal; gives what the terminal received.
std::string onTerminal(const Sandbox& s, std::vector<std::string> argv, int& status) {
  int master, slave;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  host::ChildOptions options;
  argv[0] = kit_testing::binDir() + "/" + argv[0];
  options.argv = argv;
  options.environment = s.environment({"TERM=xterm"});
  options.environment.push_back("PATH=" + kit_testing::binDir() + ":/usr/bin:/bin");
  options.dir = s.tmp / "start";
  options.out = slave;
  host::Child child;
  EXPECT_TRUE(child.start(options));
  ::close(slave);
  std::string seen;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program and its children closed the terminal
    seen.append(buffer, static_cast<size_t>(n));
  }
  ::close(master);
  status = child.wait().status;
  return seen;
}

TEST(UserMessages, ATerminalShowsWhatTheArchiverDoesWhileItRuns) {
  BoardPair s;
  writeFile(s.tmp / "c/MAIL/MYBOARD.CAP", sample("MYBOARD.CAP"));
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> lines;
  } cases[] = {
      {{"BRDPACK", "MYBOARD"}, {"Packing C:\\MAIL\\MYBOARD.QWK ..."}},
      {{"BRDPOST", "MYBOARD"},
       {"Unpacking C:\\REPLY\\MYBOARD.REP ...", "Unpacking C:\\MAIL\\MYBOARD.QWK ..."}},
  };
  for (const Case& c : cases) {
    int status = -1;
    std::string seen = onTerminal(s, c.argv, status);
    EXPECT_EQ(status, 0) << seen;
    for (const std::string& line : c.lines) {
      // Written from the line's start and wiped from there once the archiver ended.
      EXPECT_NE(seen.find("\r\x1b[K" + line + "\r\x1b[K"), std::string::npos) << seen;
    }
  }
  // Not on a terminal: not a byte of it.
  RunResult plain = s.go({"BRDPACK", "MYBOARD"});
  EXPECT_EQ(plain.out.find("Packing"), std::string::npos);
}

}  // namespace
