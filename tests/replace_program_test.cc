// The four programs' outputs under faults that strike while they are made: a full disk with
// an earlier output in place, runs killed at random moments, two runs at once in one start
// directory, links planted at the names a run writes, scratch left by a killed run. A run
// ends with a whole new output or leaves the earlier one byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability_kit.h"

namespace {

using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::isPacket;
using reliability::kBrdpack;
using reliability::kBrdpost;
using reliability::kDorpack;
using reliability::kDorpost;
using reliability::leftovers;
using reliability::Program;
using reliability::Sandbox;
using reliability::writeInputs;

// The order matters: the tests below pick programs by index, with 0 and 1 making packets and 2 and
// 3 making reply files. Their case tables also keep references to these elements, so the array has
// to outlive them.
const Program kPrograms[] = {kBrdpack, kDorpack, kBrdpost, kDorpost};

// What the program's output holds; an archive that cannot be unpacked holds its error, so
// that a comparison shows it.
std::map<std::string, std::string> contentsOrError(const Sandbox& s, const Program& p) {
  // An error takes the key "", which also holds a reply file's bytes. A packet that cannot be
  // unpacked therefore yields a map without MESSAGES.DAT, and it differs from the map of a whole
  // packet.
  try {
    return reliability::contents(s, p);
  } catch (const std::exception& e) {
    return {{"", e.what()}};
  }
}

RunResult runProgram(const Sandbox& s, const Program& p, const std::vector<std::string>& env = {}) {
  return s.go({p.name, p.arg}, env);
}

TEST(Replace, FullDiskLeavesTheEarlierOutputByteForByte) {
  // Every write into the output's directory fails, wherever the archiver puts its scratch.
  const std::string packetDirFull = "*/c/MAIL/*:*/WORK/.PKZIP-*:*/WORK/zi*";
  struct Case {
    const Program& program;
    std::string full;
    int status;
    std::string lastLine;
  } cases[] = {
      {kPrograms[0], packetDirFull, 4, "Error ZIPping the file C:\\MAIL\\MYBOARD.QWK"},
      {kPrograms[1], packetDirFull, 4, "Error ZIPping the file C:\\MAIL\\MYDOOR.QWK"},
      {kPrograms[2], "*/c/REPLY/*", 5, "Error writing the file C:\\REPLY\\MYBOARD.PCB"},
      {kPrograms[3], "*/c/REPLY/*", 5, "Error writing the file C:\\REPLY\\MYDOOR.ZPM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.name);
    Sandbox s;
    writeInputs(s, 3);
    ASSERT_EQ(runProgram(s, c.program).status, 0);
    std::string earlier = readFile(s / c.program.output);
    // Five messages instead of three, so a new output could not pass for the earlier one. For the
    // packet programs this call also overwrites the output, since it writes both .QWK files, which
    // is why the earlier bytes are put back next.
    writeInputs(s, 5);
    writeFile(s / c.program.output, earlier);  // the mail packets are inputs of the others
    // Taken after the earlier output is back in place: the snapshot covers all of c, so comparing
    // with it later checks the output along with the inputs.
    auto before = s.inputs();
    RunResult r = runProgram(s, c.program, {kit_testing::fullDiskFor(c.full)});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out), c.lastLine);
    EXPECT_TRUE(readFile(s / c.program.output) == earlier);
    // Every input too, and nothing new beside them.
    EXPECT_TRUE(s.inputs() == before);
    std::string dir = std::filesystem::path(c.program.output).parent_path();
    EXPECT_EQ(leftovers(s, dir), std::vector<std::string>{});
  }
}

TEST(Replace, RunsKilledAtRandomMomentsLeaveTheEarlierOrTheWholeNewOutput) {
  std::mt19937 random(20261224);
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    Sandbox s;
    writeInputs(s, 2);
    ASSERT_EQ(runProgram(s, p).status, 0);
    const std::string earlier = readFile(s / p.output);
    writeInputs(s, 3000);
    writeFile(s / "start/WORK/NOTES.TXT", "mine");
    auto began = std::chrono::steady_clock::now();
    RunResult whole = runProgram(s, p);
    auto took = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(whole.status, 0) << whole.out;
    const auto newer = contentsOrError(s, p);

    const std::string mailPacket = readFile(s / kBrdpack.output);
    int earlierSeen = 0, newerSeen = 0;
    for (int kill = 0; kill < 8; ++kill) {
      writeFile(s / p.output, earlier);
      // A file of the user's in WORK, which no kill may cost.
      writeFile(s / "start/WORK/NOTES.TXT", "mine");
      auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) *
                   std::uniform_real_distribution<double>(0.0, 1.1)(random);
      kit_testing::Running running = s.start({p.name, p.arg});
      std::this_thread::sleep_for(delay);
      ::kill(-running.pid, SIGKILL);
      kit_testing::finish(running);
      std::string now = readFile(s / p.output);
      // A packer's new packet holds the user's file; else it is still the user's to pack.
      const bool packedMine = isPacket(p) && now != earlier;
      if (now == earlier) {
        ++earlierSeen;
      } else {
        EXPECT_TRUE(contentsOrError(s, p) == newer) << "killed after " << delay.count();
        ++newerSeen;
      }
      // Whatever the killed run had unpacked or held, the next BRDPACK packs only its own
      // files and the user's.
      RunResult pack = runProgram(s, kBrdpack);
      ASSERT_EQ(pack.status, 0) << "killed after " << delay.count() << pack.out << pack.err;
      auto packed = contentsOrError(s, kBrdpack);
      if (!packedMine) {
        EXPECT_EQ(packed["NOTES.TXT"], "mine") << "killed after " << delay.count();
      }
      for (const auto& [name, bytes] : packed)
        EXPECT_TRUE(name == "NOTES.TXT" || name == "MESSAGES.DAT" || name == "CONTROL.DAT" ||
                    name == "PERSONAL.NDX" || name == "000.NDX")
            << name << " after a kill after " << delay.count();
      writeFile(s / kBrdpack.output, mailPacket);
    }
    // Whatever the kills left, the next run finds WORK free and clears their scratch.
    kit_testing::writeReaderConfig(s / "kest/KESTRL.CFG", "JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1);
    if (isPacket(p)) writeFile(s / "start/WORK/NOTES.TXT", "mine");
    RunResult next = runProgram(s, p);
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_TRUE(contentsOrError(s, p) == newer);
    EXPECT_FALSE(pathExists(s / "start/WORK")) << kit_testing::listDir(s / "start/WORK").size();
    std::string dir = std::filesystem::path(p.output).parent_path();
    EXPECT_EQ(leftovers(s, dir), std::vector<std::string>{});
    EXPECT_GT(earlierSeen + newerSeen, 0);
  }
}

// A stand-in for an archiver that marks that it started, waits a second, then does the
// real work: the run that started it holds WORK all the while.
void slowArchiver(Sandbox& s, const std::string& name) {
  // The real archiver is called by its full path, since the fake directory comes first on PATH and
  // the bare name would start this script again. The marker is touched before the sleep, so
  // whoever waits for it has about a second to act.
  s.fakeProgram(name, "touch '" + (s / "started") + "'\nsleep 1\nexec '" +
                          reliability::program(name) + "' \"$@\"\n");
}

// Polls up to 1000 times at 10 ms, about ten seconds, then looks once more, so a timeout returns
// false instead of hanging.
bool waitFor(const std::string& path) {
  for (int i = 0; i < 1000 && !pathExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pathExists(path);
}

TEST(Replace, ASecondRunInTheSameStartDirectoryIsRefused) {
  KIT_COMMAND_PATH_ONLY("holds the first run in a slow archiver command of the test's");
  struct Case {
    const Program& first;
    const char* archiver;
    const Program& second;
  } cases[] = {
      {kPrograms[0], "PKZIP", kPrograms[1]},
      {kPrograms[1], "PKUNZIP", kPrograms[0]},
      {kPrograms[2], "PKUNZIP", kPrograms[3]},
      {kPrograms[3], "PKUNZIP", kPrograms[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first.name) + " then " + c.second.name);
    Sandbox s;
    writeInputs(s, 20);
    slowArchiver(s, c.archiver);
    kit_testing::Running first = s.start({c.first.name, c.first.arg}, {s.fakePath()});
    ASSERT_TRUE(waitFor(s / "started"));
    std::string untouched = readFile(s / c.second.output);
    RunResult second = runProgram(s, c.second);
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(reliability::lastLine(second.out), "WORK is in use by another run");
    EXPECT_EQ(readFile(s / c.second.output), untouched);
    RunResult r = kit_testing::finish(first);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto made = contentsOrError(s, c.first);
    if (isPacket(c.first)) {
      EXPECT_EQ(made.count("MESSAGES.DAT"), 1u);
      EXPECT_EQ(made.count("CONTROL.DAT"), 1u);
    } else {
      EXPECT_NE(made[""].find("Reply 19"), std::string::npos);
    }
  }
}

TEST(Replace, RunsStartedTogetherEachEndWholeOrRefused) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    Sandbox s;
    writeInputs(s, 2000);
    // Even rounds pair the two packet programs, odd rounds the two reply programs.
    const Program& a = kPrograms[round % 2 == 0 ? 0 : 2];
    const Program& b = kPrograms[round % 2 == 0 ? 1 : 3];
    kit_testing::Running ra = s.start({a.name, a.arg});
    kit_testing::Running rb = s.start({b.name, b.arg});
    RunResult results[] = {kit_testing::finish(ra), kit_testing::finish(rb)};
    const Program* programs[] = {&a, &b};
    int finished = 0;
    for (int i = 0; i < 2; ++i) {
      const RunResult& r = results[i];
      if (r.status == 3) {
        EXPECT_EQ(reliability::lastLine(r.out), "WORK is in use by another run");
        continue;
      }
      ASSERT_EQ(r.status, 0) << programs[i]->name << r.out << r.err;
      ++finished;
      auto made = contentsOrError(s, *programs[i]);
      if (isPacket(*programs[i])) {
        // Every message of the capture, in a packet of its own files only.
        std::string messages = made["MESSAGES.DAT"];
        EXPECT_EQ(messages.size() % 128, 0u);
        // The door capture is unpacked into WORK, so finding it in a packet would mean that one
        // run packed another's files or its own input.
        EXPECT_EQ(made.count("MYDOOR.TXT"), 0u);
      } else {
        EXPECT_NE(made[""].find("Reply 1999"), std::string::npos);
      }
    }
    // Both may finish if one ends before the other needs WORK, but they must not refuse each
    // other.
    EXPECT_GE(finished, 1);
  }
}

TEST(Replace, LinksPlantedAtTheNamesARunWritesAreReplacedNotFollowed) {
  struct Case {
    const Program& program;
    const char* link;  ///< below the sandbox
  } cases[] = {
      {kPrograms[0], "start/WORK/MESSAGES.DAT"}, {kPrograms[1], "start/WORK/CONTROL.DAT"},
      {kPrograms[0], "c/MAIL/MYBOARD.QWK"},      {kPrograms[0], "c/MAIL/.MYBOARD.QWK.NEW"},
      {kPrograms[2], "c/REPLY/MYBOARD.PCB"},     {kPrograms[3], "c/REPLY/.MYDOOR.ZPM.NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    Sandbox s;
    writeInputs(s, 3);
    writeFile(s / "precious", "not to be written");
    // WORK has to exist before a link can be planted in it, and the inputs do not create it.
    kit_testing::makeDirs(s / "start/WORK");
    // Creating a link fails where a name is already taken, as with MYBOARD.QWK from the inputs;
    // removing a name that does not exist is no error.
    std::filesystem::remove(s / c.link);
    std::filesystem::create_symlink(s / "precious", s / c.link);
    RunResult r = runProgram(s, c.program);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readFile(s / "precious"), "not to be written");
    EXPECT_FALSE(std::filesystem::is_symlink(s / c.program.output));
    EXPECT_FALSE(contentsOrError(s, c.program).empty());
  }
}

TEST(Replace, WorkThatIsALinkToADirectoryStaysUsable) {
  Sandbox s;
  writeInputs(s, 3);
  kit_testing::makeDirs(s / "fast/scratch");
  std::filesystem::create_directory_symlink(s / "fast/scratch", s / "start/WORK");
  // All four share one sandbox in this order, so the reply programs run after the packet programs
  // have replaced the .QWK files of the inputs.
  for (const Program& p : kPrograms) {
    RunResult r = runProgram(s, p);
    EXPECT_EQ(r.status, 0) << p.name << r.out << r.err;
  }
  EXPECT_EQ(contentsOrError(s, kPrograms[0]).count("MESSAGES.DAT"), 1u);
}

TEST(Replace, ScratchThatAKilledRunLeftIsRemovedByTheNext) {
  Sandbox s;
  writeInputs(s, 3);
  kit_testing::writeReaderConfig(s / "kest/KESTRL.CFG", "JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1);
  // Scratch comes in two shapes here, a directory with a file inside and a plain hidden file, so
  // clearing must handle both.
  kit_testing::makeDirs(s / "start/WORK/.PKZIP-Ab12Cd");
  writeFile(s / "start/WORK/.PKZIP-Ab12Cd/zi123456", "half an archive");
  writeFile(s / "start/WORK/.PKUNZIP-x1Y2z3", "half a member");
  writeFile(s / "c/MAIL/.MYBOARD.QWK.NEW", "half a packet");
  RunResult r = runProgram(s, kPrograms[0]);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(pathExists(s / "start/WORK"));
  EXPECT_EQ(leftovers(s, "c/MAIL"), std::vector<std::string>{});
  auto made = contentsOrError(s, kPrograms[0]);
  EXPECT_EQ(made.count("MESSAGES.DAT"), 1u);
  // Each planted file contains "half" and the generated capture does not, so the word in any
  // member would betray scratch that got into the packet.
  for (const auto& [name, bytes] : made) EXPECT_TRUE(bytes.find("half") == bytes.npos) << name;
}

}  // namespace
