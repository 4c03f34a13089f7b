// Which archiver a run takes, on the disk: the kit's own unless KEST_ARCHIVERS or the user's
// PATH says otherwise; and the packets the kit's own writes, read by other unzips.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/qwk_reader.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::readFile;
using kit_testing::RunResult;
using reliability::Sandbox;

// A PKZIP and PKUNZIP of the user's that note each start, then do the kit's own work.
void userArchivers(Sandbox& s) {
  for (const char* name : {"PKZIP", "PKUNZIP"})
    s.fakeProgram(name, std::string("echo ") + name + " >> '" + (s / "started") + "'\nexec '" +
                            kit_testing::binDir() + "/" + name + "' \"$@\"\n");
}

TEST(Archivers, ThePathOrTheVariableChoosesTheCommands) {
  if (kit_testing::onCommandPath()) GTEST_SKIP() << "the choice sets KEST_ARCHIVERS itself";
  const std::string found = "as PATH finds ";
  const struct Case {
    const char* variable;           // "KEST_ARCHIVERS=..." or "KEST_ARCHIVERS" (unset)
    bool userFirst;                 // PATH finds the user's archivers before the kit's own
    const char* started;            // what the user's archivers noted
    std::vector<std::string> said;  // the lines of standard error
  } cases[] = {
      {"KEST_ARCHIVERS", false, "", {}},
      {"KEST_ARCHIVERS",
       true,
       "PKUNZIP\nPKZIP\n",
       {"DORPACK: unpacking with the command PKUNZIP through the interpreter, " + found,
        "DORPACK: packing with the command PKZIP through the interpreter, " + found}},
      {"KEST_ARCHIVERS=builtin", true, "", {}},
      {"KEST_ARCHIVERS=command", false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + (c.userFirst ? ", the user's first" : ""));
    Sandbox s;
    s.writeInputs();
    userArchivers(s);
    const std::string path =
        c.userFirst ? s.fakePath()
                    : "PATH=" + kit_testing::binDir() + ":" + (s / "fake") + ":/usr/bin:/bin";
    RunResult r = s.go({"DORPACK", "MYDOOR"}, {c.variable, path});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readFile(s / "started"),
              *c.started ? c.started : "<missing " + (s / "started") + ">");
    std::vector<std::string> lines;
    for (size_t at = 0; at < r.err.size();) {
      size_t end = r.err.find('\n', at);
      lines.push_back(r.err.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), c.said.size()) << r.err;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].rfind(c.said[i], 0), 0u) << lines[i];
    // The command the variable asked for is the kit's own, found last on PATH, and says so.
    const bool asked = std::string(c.variable) == "KEST_ARCHIVERS=command";
    EXPECT_EQ(r.chosen, asked ? "DORPACK: unpacking with the command PKUNZIP through the "
                                "interpreter, as KEST_ARCHIVERS=command asks\n"
                                "DORPACK: packing with the command PKZIP through the "
                                "interpreter, as KEST_ARCHIVERS=command asks\n"
                              : "");
    EXPECT_EQ(s.members(s / reliability::kDorpack.output).count("MESSAGES.DAT"), 1u);
  }
  Sandbox s;
  s.writeInputs();
  const std::string earlier = readFile(s / reliability::kBrdpack.output);
  RunResult r = s.go({"BRDPACK", "MYBOARD"}, {"KEST_ARCHIVERS=commands"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out.rfind("KEST_ARCHIVERS holds \"commands\", which is neither builtin nor command\n", 0),
      0u)
      << r.out;
  EXPECT_EQ(readFile(s / reliability::kBrdpack.output), earlier);
}

// A count of threads changes no byte of the packet: one that is no count is named, and the run
// goes on with the processors' count.
TEST(Archivers, AThreadCountThatIsNoNumberIsNamedAndPassedOver) {
  if (kit_testing::onCommandPath()) GTEST_SKIP() << "about the kit's own packing";
  for (const char* asked : {"KEST_ZIP_THREADS=abc", "KEST_ZIP_THREADS=0", "KEST_ZIP_THREADS="}) {
    SCOPED_TRACE(asked);
    Sandbox s;
    s.writeInputs();
    RunResult r = s.go({"BRDPACK", "MYBOARD"}, {asked});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string value = std::string(asked).substr(17);
    if (value.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind("BRDPACK: KEST_ZIP_THREADS=" + value +
                                " is no count of threads (a whole number from 1): ",
                            0),
                0u)
          << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    EXPECT_EQ(s.members(s / reliability::kBrdpack.output).count("MESSAGES.DAT"), 1u);
  }
}

// An old door's packet may hold a member of a method the zip module does not read: the kit's
// own unpacking hands it to the system's unzip, as the PKUNZIP command does, and names it with
// its method when the system has none.
TEST(Archivers, AnOldDoorsMethodGoesToTheSystemsUnzipOrIsNamed) {
  if (kit_testing::onCommandPath()) GTEST_SKIP() << "about the kit's own unpacking";
  std::string news;
  for (int i = 0; i < 3000; ++i) news += "News line " + std::to_string(i) + "\r\n";
  const struct Case {
    const char* what;
    std::string path;
    bool unpacked;
  } cases[] = {
      {"an unzip on PATH", "PATH=" + kit_testing::binDir() + ":/usr/bin:/bin", true},
      {"no unzip on PATH", "PATH=" + kit_testing::binDir(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox s;
    s.writeInputs();
    const std::string door = s / "door";
    kit_testing::makeDirs(door);
    kit_testing::writeFile(door + "/MYDOOR.TXT", reliability::doorCapture(3));
    kit_testing::writeFile(door + "/OLDNEWS.TXT", news);
    const std::string packet = s / "c/MAIL/MYDOOR.ZIP";
    std::filesystem::remove(packet);
    ASSERT_EQ(kit_testing::run(door, {"zip", "-q", "-Z", "bzip2", packet, "OLDNEWS.TXT"}).status,
              0);
    ASSERT_EQ(kit_testing::run(door, {"zip", "-q", packet, "MYDOOR.TXT"}).status, 0);
    RunResult r = s.go({"DORPACK", "MYDOOR"}, {c.path});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::map<std::string, std::string> members = s.members(s / reliability::kDorpack.output);
    EXPECT_EQ(members.count("MESSAGES.DAT"), 1u);
    if (c.unpacked) {
      EXPECT_EQ(r.err, "");
      ASSERT_EQ(members.count("OLDNEWS.TXT"), 1u);
      EXPECT_EQ(members.at("OLDNEWS.TXT"), news);
    } else {
      EXPECT_EQ(members.count("OLDNEWS.TXT"), 0u);
      EXPECT_EQ(r.err,
                "PKUNZIP: cannot extract OLDNEWS.TXT from C:\\MAIL\\MYDOOR.ZIP: it is packed by "
                "method 12 (bzip2), which is not read here\n")
          << r.err;
      EXPECT_NE(r.out.find("not unpacked whole from C:\\MAIL\\MYDOOR.ZIP: OLDNEWS.TXT"),
                std::string::npos)
          << r.out;
    }
  }
}

// The kit's own packet is read by Info-ZIP's unzip, Python's zipfile and a QWK reader alike.
TEST(Archivers, TheKitsOwnPacketIsReadByOtherUnzips) {
  if (kit_testing::onCommandPath()) GTEST_SKIP() << "about the packet of the kit's own archiver";
  Sandbox s;
  reliability::writeInputs(s, 400);
  ASSERT_EQ(s.go({"BRDPACK", "--layout=standard", "MYBOARD"}).status, 0);
  const std::string packet = s / reliability::kBrdpack.output;
  RunResult test = kit_testing::run(s.tmp.path, {"unzip", "-t", packet});
  EXPECT_EQ(test.status, 0) << test.out << test.err;
  EXPECT_NE(test.out.find("No errors detected"), std::string::npos) << test.out;
  const std::string python =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(' '.join(sorted(i.filename for i in z.infolist() if i.compress_type in (0, 8))))\n";
  RunResult py = kit_testing::run(s.tmp.path, {"python3", "-c", python, packet});
  EXPECT_EQ(py.status, 0) << py.err;
  const std::map<std::string, std::string> members = s.members(packet);
  std::string names;
  for (const auto& [name, bytes] : members) names += (names.empty() ? "" : " ") + name;
  EXPECT_EQ(py.out, names + "\n");
  const qwk_reader::Packet read = qwk_reader::readStandardPacket([&](std::string_view name) {
    auto it = members.find(std::string(name));
    return it == members.end() ? nullptr : &it->second;
  });
  EXPECT_EQ(read.problems, std::vector<std::string>());
  EXPECT_EQ(read.messages.size(), 400u);
}

}  // namespace
