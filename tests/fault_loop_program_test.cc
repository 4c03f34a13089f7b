// Each program with one failed call of the file system: the k-th open, write, rename, unlink
// or close below the sandbox of one program of the run (the converter, or an archiver or the
// zip or unzip it starts) fails, for each of them and k = 1, 2, ... until a run makes fewer
// such calls than k; then, counting reads alone, the k-th read fails with EIO, and the k-th
// read gives fewer bytes than asked for. Whatever call fails, the run ends with status 0 and
// the whole output, or
// with a non-zero status, one line of failure and the earlier output byte for byte; the inputs
// never change; and the next run without a fault leaves exactly what a run in a fresh sandbox
// leaves.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/fault_board.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::FaultBoard;
using kit_testing::RunResult;
using reliability::Sandbox;

struct Program {
  const char* name;
  const char* arg;
  const char* output;  ///< below the sandbox
  bool packet;         ///< the output is a zip archive
  /// The line, up to the member's name, that names a door member PKUNZIP could not write
  /// and the packet is built without (status 0: the messages are whole); null for none.
  const char* leftOut = nullptr;
};

const Program kPrograms[] = {
    {"BRDPACK", "MYBOARD", "c/MAIL/MYBOARD.QWK", true},
    {"DORPACK", "MYDOOR", "c/MAIL/MYDOOR.QWK", true,
     "Not in the packet, not unpacked whole from C:\\MAIL\\MYDOOR.ZIP: "},
    {"DORPOST", "MYDOOR", "c/REPLY/MYDOOR.ZPM", false},
    {"BRDPOST", "MYBOARD", "c/REPLY/MYBOARD.PCB", false},
};

// No run of these inputs comes near this many calls; a loop that does has stopped counting.
constexpr uint64_t kMostCalls = 20000;

// A zip archive's members and their bytes by name, as Info-ZIP unzip reads them.
std::map<std::string, std::string> memberMap(const std::string& archive) {
  kit_testing::TempDir into;
  RunResult r = kit_testing::run(into.path, {"unzip", "-qq", archive});
  if (r.status != 0) return {{"<unzip failed>", r.err}};
  std::map<std::string, std::string> all;
  for (const std::string& name : kit_testing::listDir(into.path))
    all[name] = kit_testing::readFile(into / name);
  return all;
}

// The same as one string, a line for each member.
std::string members(const std::map<std::string, std::string>& all) {
  std::string text;
  for (const auto& [name, bytes] : all) text += name + ": " + bytes + "\n";
  return text;
}

// Every entry below `root` by path relative to it: a file's bytes (an archive's members for
// `output`), "<dir>" for a directory, "-> target" for a link.
std::map<std::string, std::string> tree(const std::string& root, const char* output) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string path = it->path().string();
    std::string rel = path.substr(root.size() + 1);
    if (it->is_symlink())
      entries[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      entries[rel] = "<dir>";
    else if (output != nullptr && rel == output)
      entries[rel] = members(memberMap(path));
    else
      entries[rel] = kit_testing::readFile(path);
  }
  return entries;
}

// How tree `now` differs from tree `was`, one line for each path; empty when alike.
std::string differences(const std::map<std::string, std::string>& was,
                        const std::map<std::string, std::string>& now) {
  std::string lines;
  for (const auto& [path, bytes] : was) {
    auto it = now.find(path);
    if (it == now.end())
      lines += "gone: " + path + "\n";
    else if (it->second != bytes)
      lines += "changed: " + path + " (" + std::to_string(bytes.size()) + " bytes, now " +
               std::to_string(it->second.size()) + ")\n";
  }
  for (const auto& [path, bytes] : now)
    if (!was.count(path))
      lines += "new: " + path + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return lines;
}

// Text of `lines` lines of 60 characters, each ended by `end`.
std::string longText(int lines, const std::string& end) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + std::string(54, '.') + end;
  return text;
}

// Inputs of over 64 KiB, which the programs write in several pieces, a door packet that
// holds a bulletin besides the capture, and WORK removed after a run that succeeds.
void writeLargeInputs(Sandbox& s) {
  kit_testing::writeFile(s / "c/MAIL/MYBOARD.CAP", reliability::boardCapture(30, 150));
  kit_testing::writeFile(
      s / "c/MAIL/MYDOOR.ZIP",
      reliability::makeZip({{"MYDOOR.TXT", reliability::doorCapture(30, longText(80, "\r\n"))},
                            {"NEWS.TXT", "Board news\r\n"}}));
  std::string msg =
      reliability::messageFile({reliability::replyBlocks("ALL", "Long", 0, longText(1500, "\xe3")),
                                reliability::replyBlocks("SYSOP", "Short", 5, "Yes")});
  s.replyPackets("MYDOOR", msg);
  s.replyPackets("MYBOARD", msg);
  kit_testing::writeReaderConfig(s / "kest/KESTRL.CFG", "JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1);
}

// The sandbox of one run: every program's inputs, and an earlier output of the program run.
struct World {
  World(const Program& p, bool large) : program(p) {
    sandbox.writeInputs();
    if (large) writeLargeInputs(sandbox);
    if (!p.packet) kit_testing::writeFile(sandbox / p.output, "an earlier reply file\r\n");
    char* real = realpath(sandbox.tmp.path.c_str(), nullptr);
    root = real;
    free(real);
  }
  /// The sandbox's entries, as tree() gives them.
  std::map<std::string, std::string> files() const {
    return tree(root, program.packet ? program.output : nullptr);
  }
  RunResult run(const std::vector<std::string>& env = {}) const {
    return sandbox.go({reliability::program(program.name), program.arg}, env);
  }
  const Program& program;
  Sandbox sandbox;
  std::string root;
};

// A board file outside the sandbox, and the environment that has a run count on it.
struct Board {
  kit_testing::TempDir dir;
  std::string path = dir / "board";
  std::vector<std::string> env(const World& w) const {
    return {"KIT_FAULT_BOARD=" + path, "KIT_FAULT_UNDER=" + w.root};
  }
  /// Fails call k of `program` (of the calls `kind` counts) in the next run; with k 0, none.
  void arm(const std::string& program, uint64_t k, FaultBoard::Kind kind) {
    FaultBoard b{};
    std::snprintf(b.failProgram, sizeof b.failProgram, "%s", program.c_str());
    b.failAt = k;
    b.kind = kind;
    kit_testing::writeFile(path, std::string(reinterpret_cast<const char*>(&b), sizeof b));
  }
  FaultBoard read() const {
    FaultBoard b{};
    std::string bytes = kit_testing::readFile(path);
    if (bytes.size() == sizeof b) std::memcpy(&b, bytes.data(), sizeof b);
    return b;
  }
};

std::vector<std::string> lines(const std::string& out) {
  return reliability::splitLines(out);
}

// What a run without a fault shows and leaves in a fresh sandbox.
struct Reference {
  std::vector<std::string> screen;  ///< the lines of standard output
  std::string countLabel;           ///< the running count's line up to its number
  std::map<std::string, std::string> after;
  std::map<std::string, std::string> packet;  ///< the output's members, when a packet
  std::vector<std::string> callers;           ///< the programs that make counted calls
};

Reference reference(const Program& p, bool large, FaultBoard::Kind kind, Board& board) {
  World w(p, large);
  board.arm("", 0, kind);
  RunResult r = w.run(board.env(w));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Reference ref;
  for (const FaultBoard::Program& e : board.read().programs)
    if (e.state == 2) ref.callers.push_back(e.name);
  ref.screen = lines(r.out);
  for (const std::string& l : ref.screen)
    if (size_t colon = l.find(':'); colon != std::string::npos && ref.countLabel.empty())
      ref.countLabel = l.substr(0, colon + 1);
  ref.after = w.files();
  if (p.packet) ref.packet = memberMap(w.root + "/" + p.output);
  return ref;
}

// The lines of a failed run's output that a run without a fault does not show.
std::vector<std::string> failureLines(const Reference& ref, const std::string& out) {
  std::vector<std::string> extra;
  for (const std::string& l : lines(out)) {
    bool screen = false;
    for (const std::string& s : ref.screen) screen |= l == s;
    if (!ref.countLabel.empty() && l.rfind(ref.countLabel, 0) == 0) screen = true;
    if (!screen) extra.push_back(l);
  }
  return extra;
}

// The one outcome of status 0 without the whole output that keeps the promise: DORPACK builds
// the packet without a door member that the unpacking could not write or read (PKUNZIP or unzip
// on the commands, the program itself on the kit's own archiver), as without one damaged in the
// archive, and names it in the one line of failure; every other member is there, byte for byte.
bool leftOutAndNamed(const Reference& ref, const World& w, const std::string& call,
                     const std::string& out) {
  const Program& p = w.program;
  std::string self = p.name;
  for (char& c : self) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool unpacking = call.rfind("PKUNZIP: ", 0) == 0 || call.rfind("unzip: ", 0) == 0 ||
                         (!kit_testing::onCommandPath() && call.rfind(self + ": ", 0) == 0);
  if (p.leftOut == nullptr || !unpacking) return false;
  std::vector<std::string> extra = failureLines(ref, out);
  if (extra.size() != 1 || extra[0].rfind(p.leftOut, 0) != 0) return false;
  std::string member = extra[0].substr(std::strlen(p.leftOut));
  std::map<std::string, std::string> expected = ref.packet;
  return expected.erase(member) == 1 && memberMap(w.root + "/" + p.output) == expected;
}

// One run with its k-th call failed: whether the run reached that call, which it was, and
// what broke, in that run and in the run without a fault after it.
struct Outcome {
  bool reached = false;
  std::string call;  ///< "program: call path", the sandbox's path cut to <sandbox>
  std::vector<std::string> broken;
  bool leftOut = false;  ///< held by leaving a door member out of the packet, named
};

Outcome failCall(const Reference& ref, World& w, Board& board, FaultBoard::Kind kind,
                 const std::string& caller, uint64_t k) {
  const Program& p = w.program;
  Outcome o;
  auto before = w.files();
  board.arm(caller, k, kind);
  RunResult r = w.run(board.env(w));
  FaultBoard b = board.read();
  o.reached = b.failedCall != 0;
  if (!o.reached) return o;
  o.call = b.failed;
  if (size_t at = o.call.find(w.root); at != std::string::npos)
    o.call.replace(at, w.root.size(), "<sandbox>");
  std::vector<std::string>& what = o.broken;
  auto after = w.files();
  if (r.status == 0) {
    if (after[p.output] != ref.after.at(p.output) &&
        !(o.leftOut = leftOutAndNamed(ref, w, o.call, r.out)))
      what.push_back("status 0 without the whole output; the archivers said: " +
                     r.err.substr(0, 300));
  } else {
    if (r.status < 1 || r.status > 10) what.push_back("status " + std::to_string(r.status));
    std::vector<std::string> extra = failureLines(ref, r.out);
    if (extra.size() != 1 || extra.back() != lines(r.out).back())
      what.push_back("status " + std::to_string(r.status) +
                     " without one line of failure: " + r.out);
    if (after[p.output] != before[p.output]) what.push_back("the earlier output changed");
  }
  for (const auto& [path, bytes] : before) {
    if (path == p.output || path.rfind("start/", 0) == 0 || bytes == "<dir>") continue;
    auto it = after.find(path);
    if (it == after.end())
      what.push_back("the input " + path + " was deleted");
    else if (it->second != bytes)
      what.push_back("the input " + path + " was changed");
  }
  RunResult next = w.run();
  if (next.status != 0)
    what.push_back("the next run: status " + std::to_string(next.status) + ": " + next.out);
  if (std::string left = differences(ref.after, w.files()); !left.empty())
    what.push_back("after the next run, against a run in a fresh sandbox:\n" + left);
  return o;
}

// Faults the loop finds in the programs as they stand, each waiting for its fix elsewhere: a
// failed call that matches `call` (a shell pattern over Outcome::call) may break the promise,
// and is listed instead of failing the test. Each entry must still be met by its loop, so that
// a fixed fault is struck off the list.
struct KnownFault {
  const char* program;
  bool large;  ///< met in the loop over the large inputs (else over the small ones)
  FaultBoard::Kind kind;
  const char* call;
  const char* why;
  bool everyRun = true;  ///< false: whether it breaks depends on timing, so it need not be met
};
// None now: every fault the loop injects holds.
const std::vector<KnownFault> kKnownFaults = {};

const char* const kKindNames[] = {"", "_read_errors", "_short_reads"};

class FaultLoop : public testing::TestWithParam<std::tuple<int, bool, FaultBoard::Kind>> {};

TEST_P(FaultLoop, EveryFailedCallKeepsThePromise) {
  const Program& p = kPrograms[std::get<0>(GetParam())];
  bool large = std::get<1>(GetParam());
  FaultBoard::Kind kind = std::get<2>(GetParam());
  std::string loop = std::string(p.name) + (large ? " (large inputs)" : "") + kKindNames[kind];
  Board board;
  Reference ref = reference(p, large, kind, board);
  ASSERT_FALSE(HasFailure());
  // A stand-in that counts nothing would let every loop pass without a fault.
  std::string self = p.name;
  for (char& c : self) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(std::find(ref.callers.begin(), ref.callers.end(), self), ref.callers.end())
      << "the run's own calls were not counted";
  std::vector<const KnownFault*> known;
  for (const KnownFault& f : kKnownFaults)
    if (p.name == std::string(f.program) && f.large == large && f.kind == kind) known.push_back(&f);
  std::vector<bool> met(known.size());
  int faults = 0, held = 0, leftOut = 0;
  for (const std::string& caller : ref.callers) {
    for (uint64_t k = 1;; ++k) {
      ASSERT_LT(k, kMostCalls) << "the runs never stop reaching the failed call";
      World w(p, large);
      Outcome o = failCall(ref, w, board, kind, caller, k);
      if (!o.reached) break;
      ++faults;
      if (o.broken.empty()) {
        ++held;
        leftOut += o.leftOut;
        continue;
      }
      std::string at = loop + ", call " + std::to_string(k) + " of " + o.call + ": ";
      bool isKnown = false;
      for (size_t i = 0; i < known.size(); ++i) {
        if (fnmatch(known[i]->call, o.call.c_str(), 0) != 0) continue;
        met[i] = isKnown = true;
        std::printf("known fault: %s%s\n", at.c_str(), known[i]->why);
      }
      if (!isKnown)
        for (const std::string& what : o.broken) ADD_FAILURE() << at << what;
    }
  }
  for (size_t i = 0; i < known.size(); ++i)
    EXPECT_TRUE(met[i] || !known[i]->everyRun)
        << loop << ": the known fault at \"" << known[i]->call
        << "\" holds now; strike it off the list";
  RecordProperty("faults", faults);
  RecordProperty("held", held);
  std::string callers;
  for (const std::string& c : ref.callers) callers += " " + c;
  std::string named =
      p.leftOut ? ", " + std::to_string(leftOut) + " of them with a door member left out, named"
                : "";
  std::printf("%s: %d of %d faults held%s (calls of%s)\n", loop.c_str(), held, faults,
              named.c_str(), callers.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FaultLoop,
    testing::Combine(testing::Range(0, 4), testing::Bool(),
                     testing::Values(FaultBoard::kAnyCall, FaultBoard::kReadError,
                                     FaultBoard::kShortRead)),
    [](const testing::TestParamInfo<std::tuple<int, bool, FaultBoard::Kind>>& info) {
      return std::string(kPrograms[std::get<0>(info.param)].name) +
             (std::get<1>(info.param) ? "_large" : "") + kKindNames[std::get<2>(info.param)];
    });

}  // namespace
