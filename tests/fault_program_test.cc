// The four programs under faults: a full disk while each kind of output is written, read-only
// directories, WORK that is a file, archivers missing or failing, damaged archives, an input
// that goes away during the run. Every case must end with one clear line and a non-zero
// status, and leave every input file (capture, door packet, reply and mail packets,
// KESTRL.CFG) as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/reliability_kit.h"

namespace {

using reliability::program;
using reliability::Sandbox;

// The program run under a file-size limit of `kib` KiB. The programs ignore SIGXFSZ, so a
// write past the limit fails as on a full disk; the archivers they start inherit the limit.
std::vector<std::string> underLimit(int kib, const std::string& name, const std::string& arg) {
  return {"bash", "-c", "ulimit -f " + std::to_string(kib) + "; exec \"$0\" \"$@\"", program(name),
          arg};
}

// The environment entry that makes every write to `name` in WORK fail as on a full disk.
std::string fullInWork(const std::string& name) {
  return kit_testing::fullDiskFor("*/WORK/" + name);
}

// A message file that grows about twofold as text (each 0xE3 mark a CR LF): 3.3 KB in the
// reply packet, over 6 KB written.
std::string expandingMessages() {
  std::string body = "a" + std::string(3000, '\xe3') + "b";
  return reliability::messageFile({reliability::replyBlocks("ALL", "Big", 0, body)});
}

// A door capture of `messages` messages of one-letter lines: about 20 bytes each in the
// capture, a whole 128-byte block each in MESSAGES.DAT.
std::string tinyDoorCapture(int messages) {
  std::vector<std::string> lines = {"A", "B", "C", "D", "** Mail Area: Main Board", "-"};
  for (int m = 0; m < messages; ++m)
    for (const char* l : {"D", "T", "F", "S", "-", "\xff"}) lines.push_back(l);
  return reliability::crlf(lines);
}

struct FaultCase {
  const char* what;
  std::function<void(Sandbox&)> setup;
  std::function<std::vector<std::string>(Sandbox&)> argv;
  std::vector<std::string> env;  ///< besides the sandbox's own
  int status;
  std::string lastLine;
  std::vector<std::string> mayVanish = {};  ///< inputs the fault itself removes
  std::vector<std::string> absentAfter = {};
  bool packetKept = false;  ///< a packer's earlier packet must stay byte for byte too
};

void none(Sandbox&) {}

std::function<std::vector<std::string>(Sandbox&)> plain(const std::string& name,
                                                        const std::string& arg) {
  return [=](Sandbox&) { return std::vector<std::string>{program(name), arg}; };
}

std::function<std::vector<std::string>(Sandbox&)> limited(int kib, const std::string& name,
                                                          const std::string& arg) {
  return [=](Sandbox&) { return underLimit(kib, name, arg); };
}

// The program copied out of the kit, where no private directory beside it holds the
// archiver stand-ins: with NO_KIT_PATH, nothing finds them.
std::function<std::vector<std::string>(Sandbox&)> alone(const std::string& name,
                                                        const std::string& arg) {
  return [=](Sandbox& s) {
    std::string copy = s / ("alone/" + name);
    if (!kit_testing::pathExists(copy)) {
      kit_testing::makeDirs(s / "alone");
      std::filesystem::copy_file(program(name), copy);
    }
    return std::vector<std::string>{copy, arg};
  };
}

void runCase(const FaultCase& c) {
  // Archivers of the test's on PATH, or none of the kit's: cases of the command path alone.
  const bool commands = std::find_if(c.env.begin(), c.env.end(), [](const std::string& e) {
                          return e == "FAKE_PATH" || e == "NO_KIT_PATH";
                        }) != c.env.end();
  if (commands && !kit_testing::onCommandPath()) return;
  SCOPED_TRACE(c.what);
  Sandbox s;
  s.writeInputs();
  c.setup(s);
  auto before = s.inputs();
  std::vector<std::string> env = c.env;
  for (std::string& e : env) {
    if (e == "FAKE_PATH") e = s.fakePath();
    if (e == "NO_KIT_PATH") e = "PATH=/usr/bin:/bin";
  }
  kit_testing::RunResult r = s.go(c.argv(s), env);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_EQ(reliability::lastLine(r.out), c.lastLine) << r.out;
  auto after = s.inputs();
  // The packet a packet builder makes is its output, replaced by every run.
  std::string made = c.argv(s)[c.argv(s).size() - 2].find("PACK") != std::string::npos
                         ? s / ("c/MAIL/" + c.argv(s).back() + ".QWK")
                         : "";
  for (const auto& [path, bytes] : before) {
    bool vanishes = path == made && !c.packetKept;
    for (const std::string& v : c.mayVanish) vanishes |= path == s / v;
    if (vanishes) continue;
    auto it = after.find(path);
    ASSERT_NE(it, after.end()) << path << " was deleted";
    EXPECT_TRUE(it->second == bytes) << path << " was changed";
  }
  for (const std::string& a : c.absentAfter)
    EXPECT_FALSE(kit_testing::pathExists(s / a)) << a << " left behind";
}

const std::string kMail = "C:\\MAIL\\";
const std::string kReply = "C:\\REPLY\\";

TEST(Faults, FullDiskWhileEachOutputIsWritten) {
  const FaultCase cases[] = {
      {"BRDPACK, MESSAGES.DAT",
       [](Sandbox& s) {
         kit_testing::writeFile(s / "c/MAIL/MYBOARD.CAP", reliability::boardCapture(40));
       },
       limited(4, "BRDPACK", "MYBOARD"),
       {},
       6,
       "Error writing the file MESSAGES.DAT"},
      {"BRDPACK, the conference index",
       none,
       plain("BRDPACK", "MYBOARD"),
       {fullInWork("000.NDX")},
       7,
       "Error writing the file 000.NDX"},
      {"BRDPACK, PERSONAL.NDX",
       none,
       plain("BRDPACK", "MYBOARD"),
       {fullInWork("PERSONAL.NDX")},
       7,
       "Error writing the file PERSONAL.NDX"},
      {"BRDPACK, CONTROL.DAT",
       none,
       plain("BRDPACK", "MYBOARD"),
       {fullInWork("CONTROL.DAT")},
       8,
       "Error writing the file CONTROL.DAT"},
      {"DORPACK, MESSAGES.DAT",
       [](Sandbox& s) { s.doorPacket(tinyDoorCapture(60)); },
       limited(4, "DORPACK", "MYDOOR"),
       {},
       6,
       "Error writing the file MESSAGES.DAT",
       {},
       {"start/WORK/MYDOOR.TXT"}},
      {"DORPACK, the conference index",
       none,
       plain("DORPACK", "MYDOOR"),
       {fullInWork("000.NDX")},
       7,
       "Error writing the file 000.NDX",
       {},
       {"start/WORK/MYDOOR.TXT"}},
      {"DORPACK, CONTROL.DAT",
       none,
       plain("DORPACK", "MYDOOR"),
       {fullInWork("CONTROL.DAT")},
       8,
       "Error writing the file CONTROL.DAT",
       {},
       {"start/WORK/MYDOOR.TXT"}},
      // The unpacked capture would not fit: a cut capture must not become a packet.
      {"DORPACK, unpacking the capture",
       [](Sandbox& s) { s.doorPacket(reliability::doorCapture(200)); },
       limited(8, "DORPACK", "MYDOOR"),
       {},
       5,
       "Error openning the file MYDOOR.TXT"},
      {"DORPOST, the reply script",
       [](Sandbox& s) { s.replyPackets("MYDOOR", expandingMessages()); },
       limited(4, "DORPOST", "MYDOOR"),
       {},
       5,
       "Error writing the file " + kReply + "MYDOOR.ZPM",
       {},
       {"c/REPLY/MYDOOR.ZPM", "start/WORK/MYDOOR.MSG", "start/WORK/CONTROL.DAT"}},
      {"BRDPOST, the reply file",
       [](Sandbox& s) { s.replyPackets("MYBOARD", expandingMessages()); },
       limited(4, "BRDPOST", "MYBOARD"),
       {},
       5,
       "Error writing the file " + kReply + "MYBOARD.PCB",
       {},
       {"c/REPLY/MYBOARD.PCB", "start/WORK/MYBOARD.MSG", "start/WORK/CONTROL.DAT"}},
      // The unpacked message file would not fit: a cut one must not pass as all the replies.
      {"BRDPOST, unpacking the message file",
       [](Sandbox& s) { s.replyPackets("MYBOARD", expandingMessages()); },
       limited(2, "BRDPOST", "MYBOARD"),
       {},
       6,
       "Unable to open the file MYBOARD.MSG"},
  };
  for (const FaultCase& c : cases) runCase(c);
}

TEST(Faults, ArchiversMissingOrFailing) {
  auto failing = [](Sandbox& s) {
    s.fakeProgram("PKZIP", "echo 'PKZIP: disk error' >&2; exit 1\n");
    s.fakeProgram("PKUNZIP", "echo 'PKUNZIP: disk error' >&2; exit 1\n");
  };
  // Stores nothing, but deletes what it was to move: the packet files are gone.
  auto losing = [](Sandbox& s) { s.fakeProgram("PKZIP", "rm -f ./*; exit 1\n"); };
  // Leaves a cut archive behind and the files in place.
  auto cutting = [](Sandbox& s) { s.fakeProgram("PKZIP", "printf 'PK' > \"$2\"; exit 1\n"); };
  const FaultCase cases[] = {
      {"BRDPACK, no PKZIP",
       none,
       alone("BRDPACK", "MYBOARD"),
       {"NO_KIT_PATH"},
       4,
       "Error ZIPping the file " + kMail + "MYBOARD.QWK"},
      {"DORPACK, no PKUNZIP",
       none,
       alone("DORPACK", "MYDOOR"),
       {"NO_KIT_PATH"},
       5,
       "Error openning the file MYDOOR.TXT"},
      {"DORPOST, no PKUNZIP",
       none,
       alone("DORPOST", "MYDOOR"),
       {"NO_KIT_PATH"},
       8,
       "Unable to open CONTROL.DAT"},
      {"BRDPOST, no PKUNZIP",
       none,
       alone("BRDPOST", "MYBOARD"),
       {"NO_KIT_PATH"},
       8,
       "Unable to open CONTROL.DAT"},
      {"BRDPACK, PKZIP fails",
       failing,
       plain("BRDPACK", "MYBOARD"),
       {"FAKE_PATH"},
       4,
       "Error ZIPping the file " + kMail + "MYBOARD.QWK"},
      {"BRDPACK, PKZIP loses the files",
       losing,
       plain("BRDPACK", "MYBOARD"),
       {"FAKE_PATH"},
       4,
       "Error ZIPping the file " + kMail + "MYBOARD.QWK"},
      {"BRDPACK, PKZIP leaves a cut packet",
       cutting,
       plain("BRDPACK", "MYBOARD"),
       {"FAKE_PATH"},
       4,
       "Error ZIPping the file " + kMail + "MYBOARD.QWK"},
      {"DORPACK, PKUNZIP fails",
       failing,
       plain("DORPACK", "MYDOOR"),
       {"FAKE_PATH"},
       5,
       "Error openning the file MYDOOR.TXT"},
      {"DORPACK, PKZIP leaves a cut packet",
       cutting,
       plain("DORPACK", "MYDOOR"),
       {"FAKE_PATH"},
       4,
       "Error ZIPping the file " + kMail + "MYDOOR.QWK"},
      {"DORPOST, PKUNZIP fails",
       failing,
       plain("DORPOST", "MYDOOR"),
       {"FAKE_PATH"},
       8,
       "Unable to open CONTROL.DAT"},
      {"BRDPOST, PKUNZIP fails",
       failing,
       plain("BRDPOST", "MYBOARD"),
       {"FAKE_PATH"},
       8,
       "Unable to open CONTROL.DAT"},
  };
  for (const FaultCase& c : cases) runCase(c);
}

TEST(Faults, DamagedArchives) {
  auto cut = [](const std::string& path) {
    std::string bytes = kit_testing::readFile(path);
    kit_testing::writeFile(path, bytes.substr(0, bytes.size() / 2));
  };
  // One byte of member data changed: the member's CRC no longer matches.
  auto corrupt = [](const std::string& path) {
    std::string bytes = kit_testing::readFile(path);
    bytes[60] ^= 0x55;
    kit_testing::writeFile(path, bytes);
  };
  // A file of that name left in WORK by an earlier run must not be converted instead.
  auto stale = [](Sandbox& s, const std::string& name, const std::string& bytes) {
    kit_testing::makeDirs(s / "start/WORK");
    kit_testing::writeFile(s / ("start/WORK/" + name), bytes);
  };
  const FaultCase cases[] = {
      {"DORPACK, cut .ZIP",
       [&](Sandbox& s) { cut(s / "c/MAIL/MYDOOR.ZIP"); },
       plain("DORPACK", "MYDOOR"),
       {},
       5,
       "Error openning the file MYDOOR.TXT"},
      {"DORPACK, corrupt .ZIP beside a stale capture",
       [&](Sandbox& s) {
         corrupt(s / "c/MAIL/MYDOOR.ZIP");
         stale(s, "MYDOOR.TXT", reliability::doorCapture(1));
       },
       plain("DORPACK", "MYDOOR"),
       {},
       5,
       "Error openning the file MYDOOR.TXT"},
      {"DORPACK, not an archive",
       [](Sandbox& s) { kit_testing::writeFile(s / "c/MAIL/MYDOOR.ZIP", "not a zip\r\n"); },
       plain("DORPACK", "MYDOOR"),
       {},
       5,
       "Error openning the file MYDOOR.TXT"},
      {"DORPOST, cut .REP beside a stale message file",
       [&](Sandbox& s) {
         cut(s / "c/REPLY/MYDOOR.REP");
         stale(s, "MYDOOR.MSG", reliability::messageFile({}));
       },
       plain("DORPOST", "MYDOOR"),
       {},
       6,
       "Unable to open the file MYDOOR.MSG"},
      {"DORPOST, corrupt .QWK",
       [&](Sandbox& s) { corrupt(s / "c/MAIL/MYDOOR.QWK"); },
       plain("DORPOST", "MYDOOR"),
       {},
       8,
       "Unable to open CONTROL.DAT"},
      {"BRDPOST, corrupt .REP",
       [&](Sandbox& s) { corrupt(s / "c/REPLY/MYBOARD.REP"); },
       plain("BRDPOST", "MYBOARD"),
       {},
       6,
       "Unable to open the file MYBOARD.MSG"},
      {"BRDPOST, cut .QWK beside a stale CONTROL.DAT",
       [&](Sandbox& s) {
         cut(s / "c/MAIL/MYBOARD.QWK");
         stale(s, "CONTROL.DAT", reliability::controlDat());
       },
       plain("BRDPOST", "MYBOARD"),
       {},
       8,
       "Unable to open CONTROL.DAT"},
  };
  for (const FaultCase& c : cases) runCase(c);
}

// Reads of `pattern` (a path pattern of the full-disk stand-in) fail with EIO from byte
// `from` on; a read that reaches past it gives the bytes before it.
std::vector<std::string> badReadFrom(const std::string& pattern, long from) {
  return {"KIT_BAD_READ=" + pattern, "KIT_BAD_READ_FROM=" + std::to_string(from)};
}

// Inputs that take several reads, and an earlier output of every program to keep.
void largeInputsAndEarlierOutputs(Sandbox& s) {
  kit_testing::writeFile(s / "c/MAIL/MYBOARD.CAP", reliability::boardCapture(2000));
  s.doorPacket(reliability::doorCapture(2000));
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "Line " + std::to_string(i) + std::string(54, '.') + "\xe3";
  std::string msg =
      reliability::messageFile({reliability::replyBlocks("ALL", "Long", 0, text),
                                reliability::replyBlocks("SYSOP", "Short", 5, "Yes")});
  s.replyPackets("MYDOOR", msg);
  s.replyPackets("MYBOARD", msg);
  for (const char* earlier :
       {"c/MAIL/MYBOARD.QWK", "c/MAIL/MYDOOR.QWK", "c/REPLY/MYBOARD.PCB", "c/REPLY/MYDOOR.ZPM"})
    if (!kit_testing::pathExists(s / earlier)) kit_testing::writeFile(s / earlier, "earlier\r\n");
}

// A read that fails is no end of file: the run ends with the line of the file it reads, and
// every earlier output stays.
TEST(Faults, FailedReads) {
  const FaultCase cases[] = {
      {"BRDPACK, the capture from 64 KiB on",
       largeInputsAndEarlierOutputs,
       plain("BRDPACK", "MYBOARD"),
       badReadFrom("*/MYBOARD.CAP", 65536),
       5,
       "Error openning the file " + kMail + "MYBOARD.CAP",
       {},
       {},
       true},
      {"BRDPACK, KESTRL.CFG",
       largeInputsAndEarlierOutputs,
       plain("BRDPACK", "MYBOARD"),
       badReadFrom("*/KESTRL.CFG", 0),
       9,
       "Error processing the Kestrel configuration file",
       {},
       {},
       true},
      {"DORPACK, the capture text from 64 KiB on",
       largeInputsAndEarlierOutputs,
       plain("DORPACK", "MYDOOR"),
       badReadFrom("*/WORK/MYDOOR.TXT", 65536),
       5,
       "Error openning the file MYDOOR.TXT",
       {},
       {"start/WORK/MYDOOR.TXT"},
       true},
      {"DORPACK, the door packet",
       largeInputsAndEarlierOutputs,
       plain("DORPACK", "MYDOOR"),
       badReadFrom("*/MYDOOR.ZIP", 0),
       5,
       "Error openning the file MYDOOR.TXT",
       {},
       {"start/WORK/MYDOOR.TXT"},
       true},
      {"DORPOST, the message file from 64 KiB on",
       largeInputsAndEarlierOutputs,
       plain("DORPOST", "MYDOOR"),
       badReadFrom("*/WORK/MYDOOR.MSG", 65536),
       6,
       "Unable to open the file MYDOOR.MSG",
       {},
       {"start/WORK/MYDOOR.MSG", "start/WORK/CONTROL.DAT"}},
      {"BRDPOST, the message file from 64 KiB on",
       largeInputsAndEarlierOutputs,
       plain("BRDPOST", "MYBOARD"),
       badReadFrom("*/WORK/MYBOARD.MSG", 65536),
       6,
       "Unable to open the file MYBOARD.MSG",
       {},
       {"start/WORK/MYBOARD.MSG", "start/WORK/CONTROL.DAT"}},
      {"DORPOST, CONTROL.DAT from its conference list on", largeInputsAndEarlierOutputs,
       plain("DORPOST", "MYDOOR"), badReadFrom("*/WORK/CONTROL.DAT", 60), 8,
       "Unable to open CONTROL.DAT"},
      {"BRDPOST, CONTROL.DAT", largeInputsAndEarlierOutputs, plain("BRDPOST", "MYBOARD"),
       badReadFrom("*/WORK/CONTROL.DAT", 0), 8, "Unable to open CONTROL.DAT"},
  };
  for (const FaultCase& c : cases) runCase(c);
}

// A read that a signal interrupts is made again: the output is the one of a run without.
TEST(Faults, InterruptedReadsAreMadeAgain) {
  for (const reliability::Program& p : {reliability::kBrdpack, reliability::kDorpack,
                                        reliability::kDorpost, reliability::kBrdpost}) {
    SCOPED_TRACE(p.name);
    std::map<std::string, std::string> outputs[2];
    for (int interrupted = 0; interrupted < 2; ++interrupted) {
      Sandbox s;
      s.writeInputs();
      largeInputsAndEarlierOutputs(s);
      std::vector<std::string> env;
      if (interrupted) env = {"KIT_EINTR_READ=" + s.tmp.path + "/*"};
      kit_testing::RunResult r = s.go({program(p.name), p.arg}, env);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      outputs[interrupted] = reliability::contents(s, p);
    }
    EXPECT_EQ(outputs[1], outputs[0]);
  }
}

TEST(Faults, InputThatVanishesAfterTheExistenceTest) {
  // PKUNZIP deletes the archive it was given, as another process might in the meantime.
  auto vanishing = [](Sandbox& s) { s.fakeProgram("PKUNZIP", "rm -f \"$2\"; exit 1\n"); };
  const FaultCase cases[] = {
      {"DORPACK, the door packet",
       vanishing,
       plain("DORPACK", "MYDOOR"),
       {"FAKE_PATH"},
       5,
       "Error openning the file MYDOOR.TXT",
       {"c/MAIL/MYDOOR.ZIP"}},
      {"BRDPOST, both packets",
       vanishing,
       plain("BRDPOST", "MYBOARD"),
       {"FAKE_PATH"},
       8,
       "Unable to open CONTROL.DAT",
       {"c/REPLY/MYBOARD.REP", "c/MAIL/MYBOARD.QWK"}},
      {"BRDPACK, the capture: no existence test, the open fails",
       [](Sandbox& s) { std::filesystem::remove(s / "c/MAIL/MYBOARD.CAP"); },
       plain("BRDPACK", "MYBOARD"),
       {},
       5,
       "Error openning the file " + kMail + "MYBOARD.CAP"},
  };
  for (const FaultCase& c : cases) runCase(c);
}

TEST(Faults, WorkThatIsAFile) {
  for (const char* p : {"BRDPACK", "DORPACK", "DORPOST", "BRDPOST"}) {
    std::string arg = std::string(p).substr(0, 3) == "BRD" ? "MYBOARD" : "MYDOOR";
    runCase({p,
             [](Sandbox& s) { kit_testing::writeFile(s / "start/WORK", "a file"); },
             plain(p, arg),
             {},
             3,
             "Unable to change to the subdirectory WORK"});
  }
}

// Directories that the run may not write. Root writes anywhere, so as root the program runs
// under the "nobody" identity (setpriv), with the sandbox opened to it.
TEST(Faults, ReadOnlyDirectories) {
  bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
  auto asUser = [root](const std::string& name, const std::string& arg) {
    return [=](Sandbox&) {
      std::vector<std::string> argv;
      if (root) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
      argv.push_back(program(name));
      argv.push_back(arg);
      return argv;
    };
  };
  auto readOnly = [](const std::string& dir) {
    return [=](Sandbox& s) {
      namespace fs = std::filesystem;
      kit_testing::makeDirs(s / dir);
      for (auto& e : fs::recursive_directory_iterator(s.tmp.path))
        fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
      fs::permissions(s.tmp.path, fs::perms::all, fs::perm_options::add);
      fs::permissions(s / dir,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    };
  };
  const FaultCase cases[] = {
      {"BRDPACK, packet directory",
       readOnly("c/MAIL"),
       asUser("BRDPACK", "MYBOARD"),
       {},
       4,
       "Error ZIPping the file " + kMail + "MYBOARD.QWK"},
      {"DORPACK, packet directory",
       readOnly("c/MAIL"),
       asUser("DORPACK", "MYDOOR"),
       {},
       4,
       "Error ZIPping the file " + kMail + "MYDOOR.QWK"},
      {"DORPOST, reply directory",
       readOnly("c/REPLY"),
       asUser("DORPOST", "MYDOOR"),
       {},
       5,
       "Error openning the file " + kReply + "MYDOOR.ZPM"},
      {"BRDPOST, reply directory",
       readOnly("c/REPLY"),
       asUser("BRDPOST", "MYBOARD"),
       {},
       5,
       "Error openning the file " + kReply + "MYBOARD.PCB"},
      {"BRDPACK, start directory (no WORK)",
       readOnly("start"),
       asUser("BRDPACK", "MYBOARD"),
       {},
       3,
       "Unable to change to the subdirectory WORK"},
      {"DORPOST, WORK itself",
       readOnly("start/WORK"),
       asUser("DORPOST", "MYDOOR"),
       {},
       8,
       "Unable to open CONTROL.DAT"},
  };
  for (const FaultCase& c : cases) runCase(c);
}

}  // namespace
