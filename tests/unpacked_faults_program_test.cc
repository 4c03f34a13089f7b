// What survives when an unpacked file is not whole or cannot be removed: PKUNZIP leaves no cut
// member under its name when the close of it fails; the reply converters convert neither a
// message file nor a CONTROL.DAT that does not match its archive (PKUNZIP's status does not
// reach them); DORPACK packs no capture text that it could not remove.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fault_board.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::listDir;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;
using reliability::Sandbox;
using Names = std::vector<std::string>;

// One counted call as the fault stand-in traces it.
struct Call {
  std::string program, call, path;
  uint64_t n;
};

// Fails one chosen call of a run through the fault stand-in: a run without a fault traces
// the calls, and the number of the call to fail is taken from there (within one program the
// calls come in the same order in every run).
struct OneFault {
  kit_testing::TempDir dir;
  std::string board = dir / "board", trace = dir / "trace";

  /// The environment for a run below `root` that fails call `k` of `program` (none for 0).
  std::vector<std::string> arm(const std::string& root, const std::string& program, uint64_t k) {
    kit_testing::FaultBoard b{};
    std::snprintf(b.failProgram, sizeof b.failProgram, "%s", program.c_str());
    b.failAt = k;
    writeFile(board, std::string(reinterpret_cast<const char*>(&b), sizeof b));
    writeFile(trace, "");
    char* real = realpath(root.c_str(), nullptr);
    std::string under = real;
    free(real);
    return {"KIT_FAULT_BOARD=" + board, "KIT_FAULT_UNDER=" + under, "KIT_FAULT_TRACE=" + trace};
  }
  std::vector<Call> calls() const {
    std::vector<Call> all;
    std::istringstream lines(readFile(trace));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      Call c;
      int pid;
      fields >> c.program >> c.n >> pid >> c.call;
      std::getline(fields >> std::ws, c.path);
      all.push_back(c);
    }
    return all;
  }
  /// "program: call path" of the call that failed; empty when none did.
  std::string failed() const {
    kit_testing::FaultBoard b{};
    std::string bytes = readFile(board);
    if (bytes.size() == sizeof b) std::memcpy(&b, bytes.data(), sizeof b);
    return b.failedCall != 0 ? b.failed : "";
  }
};

// The paths of `before` that are gone or changed in `after`.
Names changedPaths(const std::map<std::string, std::string>& before,
                   const std::map<std::string, std::string>& after) {
  Names paths;
  for (const auto& [path, bytes] : before)
    if (!after.count(path) || after.at(path) != bytes) paths.push_back(path);
  return paths;
}

TEST(UnpackedFaults, PkunzipRemovesAMemberWhoseCloseFailed) {
  kit_testing::TempDir d;
  const std::string archive = d / "DOOR.ZIP";
  writeFile(archive, reliability::makeZip({{"FIRST.TXT", "first member"},
                                           {"SECOND.TXT", "second member, the one cut"}}));
  const std::string bytes = readFile(archive);
  kit_testing::makeDirs(d / "traced");
  kit_testing::makeDirs(d / "work");
  OneFault fault;
  RunResult r =
      kit_testing::run(d / "traced", {"PKUNZIP", "-o", archive}, fault.arm(d / "traced", "", 0));
  ASSERT_EQ(r.status, 0) << r.err;
  // The close of the scratch file that then takes the second member's name.
  uint64_t k = 0, lastClose = 0;
  int renames = 0;
  for (const Call& c : fault.calls()) {
    if (c.program != "PKUNZIP") continue;
    if (c.call == "close") lastClose = c.n;
    if (c.call == "rename" && ++renames == 2) {
      k = lastClose;
      break;
    }
  }
  ASSERT_NE(k, 0u) << readFile(fault.trace);

  r = kit_testing::run(d / "work", {"PKUNZIP", "-o", archive}, fault.arm(d / "work", "PKUNZIP", k));
  ASSERT_NE(fault.failed().find("PKUNZIP: close "), std::string::npos) << fault.failed();
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write SECOND.TXT"), std::string::npos) << r.err;
  // The stand-in cut the file to nothing: no name of it is left, hidden or not.
  EXPECT_EQ(listDir(d / "work"), Names{"FIRST.TXT"});
  EXPECT_EQ(readFile(d / "work/FIRST.TXT"), "first member");
  EXPECT_EQ(readFile(archive), bytes);
}

// A PKUNZIP that does its work, then spoils one file it unpacked and says nothing of it, as
// the interpreter hides PKUNZIP's own status from the run.
std::string spoiling(const std::string& name, const std::string& how) {
  return "\"" + kit_testing::binDir() + "/PKUNZIP\" \"$@\"\n" + "[ -f " + name + " ] && " + how +
         "\nexit 0\n";
}

TEST(UnpackedFaults, ReplyConvertersRefuseAFileNotUnpackedWhole) {
  KIT_COMMAND_PATH_ONLY("a PKUNZIP of the test's spoils what it unpacked");
  const std::string cut = "truncate -s -30 NAME";
  // The same size, one byte other: only the CRC tells.
  const std::string changed = "printf X | dd of=NAME bs=1 seek=10 conv=notrunc 2>/dev/null";
  struct Case {
    const char* program;
    const char* base;
    const char* output;
    std::string file, how;
    int status;
    std::string line;
  } cases[] = {
      {"BRDPOST", "MYBOARD", "c/REPLY/MYBOARD.PCB", "MYBOARD.MSG", cut, 6,
       "Unable to open the file MYBOARD.MSG"},
      {"DORPOST", "MYDOOR", "c/REPLY/MYDOOR.ZPM", "MYDOOR.MSG", cut, 6,
       "Unable to open the file MYDOOR.MSG"},
      {"BRDPOST", "MYBOARD", "c/REPLY/MYBOARD.PCB", "MYBOARD.MSG", changed, 6,
       "Unable to open the file MYBOARD.MSG"},
      {"BRDPOST", "MYBOARD", "c/REPLY/MYBOARD.PCB", "CONTROL.DAT", cut, 8,
       "Unable to open CONTROL.DAT"},
      {"DORPOST", "MYDOOR", "c/REPLY/MYDOOR.ZPM", "CONTROL.DAT", changed, 8,
       "Unable to open CONTROL.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.file + ", " + c.how);
    Sandbox s;
    s.writeInputs();
    // Cut, it still converts with status 0, the end of the last reply lost.
    std::string msg =
        reliability::messageFile({reliability::replyBlocks("SYSOP", "First", 0, "One"),
                                  reliability::replyBlocks("ALL", "Second", 0, "Two"),
                                  reliability::replyBlocks("ALL", "Third", 5, "Three")});
    s.replyPackets(c.base, msg);
    writeFile(s / c.output, "an earlier reply file\r\n");
    std::string how = c.how;
    for (size_t at; (at = how.find("NAME")) != std::string::npos;) how.replace(at, 4, c.file);
    s.fakeProgram("PKUNZIP", spoiling(c.file, how));
    auto inputs = s.inputs();
    RunResult r = s.go({reliability::program(c.program), c.base}, {s.fakePath()});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(reliability::lastLine(r.out), c.line) << r.out;
    EXPECT_EQ(changedPaths(inputs, s.inputs()), Names{});  // the earlier reply file among them
    EXPECT_EQ(listDir(s / "start/WORK"), Names{});
    // Unspoiled, the same packets convert.
    r = s.go({reliability::program(c.program), c.base});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Number of replies processed: 3"), std::string::npos) << r.out;
  }
}

TEST(UnpackedFaults, DorpackPacksNoCaptureTextItCouldNotRemove) {
  Sandbox traced;
  traced.writeInputs();
  OneFault fault;
  RunResult r = traced.go({"DORPACK", "MYDOOR"}, fault.arm(traced.tmp.path, "", 0));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The removal of the capture text once converted: the last of it.
  uint64_t k = 0;
  for (const Call& c : fault.calls())
    if (c.program == "dorpack" && c.call == "unlink" &&
        kit_testing::endsWith(c.path, "/WORK/MYDOOR.TXT"))
      k = c.n;
  ASSERT_NE(k, 0u) << readFile(fault.trace);

  Sandbox s;
  s.writeInputs();
  writeFile(s / "c/MAIL/MYDOOR.QWK", "the earlier packet");
  auto inputs = s.inputs();
  r = s.go({"DORPACK", "MYDOOR"}, fault.arm(s.tmp.path, "dorpack", k));
  ASSERT_NE(fault.failed().find("dorpack: unlink "), std::string::npos) << fault.failed();
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_EQ(reliability::lastLine(r.out), "Error ZIPping the file C:\\MAIL\\MYDOOR.QWK");
  EXPECT_EQ(changedPaths(inputs, s.inputs()), Names{});  // the earlier packet among them
  // The capture text goes with the failure; the packet files stay for the next run, as after
  // any packing that failed.
  EXPECT_EQ(listDir(s / "start/WORK"),
            (Names{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT", "PERSONAL.NDX"}));
  r = s.go({"DORPACK", "MYDOOR"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(s.unpack(s / "c/MAIL/MYDOOR.QWK", "unpacked"),
            (Names{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT", "PERSONAL.NDX"}));
}

}  // namespace
