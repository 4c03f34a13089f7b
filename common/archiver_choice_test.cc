/*
 * Checks the choice between the two archivers with fakes that pack nothing: each notes its calls,
 * and a fake runner answers the PATH lookup from a list. Every case sets the variable, builds a
 * fresh run and captures standard error, so both the archiver reached and the lines printed can be
 * compared. An unknown word has to end in a RunFailure with the usage on the screen.
 */
#include "common/archiver_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testing/captured_screen.h"
#include "testing/scoped.h"

namespace {

enum class TestStatus { kDone = 0, kUsage = 1, kWork = 3, kConfig = 9 };

}  // namespace
// Stands outside the unnamed namespace because a template can be specialized only in a namespace
// that encloses it, and ahead of the first use that would instantiate it for TestStatus.
template <>
inline constexpr bool kIsStatusEnum<TestStatus> = true;

namespace {

// The name and the usage reappear in the expected output: DORPACK opens each hint line, and the
// usage follows the refusal of an unknown word.
const ProgramInfo kProgram = {
    "DORPACK",
    {TestStatus::kDone, TestStatus::kUsage, TestStatus::kWork, TestStatus::kConfig},
    "Usage: DORPACK door_packet\n",
    "",
    {"DORPACK 1.01", "Number of messages processed:", 31},
    true,
    "",
    ""};

// An archiver that notes which ways it was asked.
struct NotingArchiver : Archiver {
  explicit NotingArchiver(std::string name) : name(std::move(name)) {}
  bool pack(const std::string&, std::span<const host::FileStamp>) override {
    asked.push_back(name + " packs");
    return true;
  }
  bool unpack(const std::string&, std::span<const std::string>) override {
    asked.push_back(name + " unpacks");
    return true;
  }
  std::vector<std::string> notWhole(const std::string&, std::span<const std::string>,
                                    UnpackedFiles&) override {
    asked.push_back(name + " checks");
    return {};
  }
  std::string name;
  std::vector<std::string> asked;
};

// Finds the programs of `foreign` on its PATH; starts nothing.
struct PathOf : CommandRunner {
  int run(const char*, const char*, const char*) override { return -1; }
  std::string foreignProgram(const char* name) override {
    // A path answers when it is longer than `name` and ends in it: "/opt/dos/PKZIP" answers PKZIP,
    // while "/opt/dos/PKUNZIP" does not, as its last five characters are UNZIP. The length is
    // tested first because the unsigned subtraction would wrap for a shorter path.
    for (const std::string& f : foreign)
      if (f.size() > std::strlen(name) &&
          f.compare(f.size() - std::strlen(name), f.npos, name) == 0)
        return f;
    return {};
  }
  std::vector<std::string> foreign;
};

// A run's frame on a captured screen, with both archivers and a PATH.
struct Choosing {
  // Fills in the two frame fields that ChosenArchiver itself reads, the program and the screen.
  Choosing() {
    frame.program = &kProgram;
    frame.screen = screen.screen;
  }
  kit_testing::CapturedScreen screen{kProgram.screen};
  Frame frame;
  NotingArchiver builtin{"builtin"}, command{"command"};
  PathOf path;
};

// Each way the choice goes: which archiver packs and unpacks, and what standard error says.
TEST(ArchiverChoice, TheKitsOwnUnlessAskedOrAnotherArchiverIsOnPath) {
  const struct Case {
    const char* variable;  // KEST_ARCHIVERS; null: unset
    std::vector<std::string> foreign;
    const char* packer;
    const char* unpacker;
    std::string said;
  } cases[] = {
      {nullptr, {}, "builtin", "builtin", ""},
      {"", {}, "builtin", "builtin", ""},
      {"builtin", {"/opt/dos/PKZIP", "/opt/dos/PKUNZIP"}, "builtin", "builtin", ""},
      {"command",
       {},
       "command",
       "command",
       "DORPACK: unpacking with the command PKUNZIP through the interpreter, as "
       "KEST_ARCHIVERS=command asks\n"
       "DORPACK: packing with the command PKZIP through the interpreter, as "
       "KEST_ARCHIVERS=command asks\n"},
      {nullptr,
       {"/opt/dos/PKZIP"},
       "command",
       "builtin",
       "DORPACK: packing with the command PKZIP through the interpreter, as PATH finds "
       "/opt/dos/PKZIP before the kit's own; KEST_ARCHIVERS=builtin leaves it aside\n"},
      {nullptr,
       {"/opt/dos/PKUNZIP"},
       "builtin",
       "command",
       "DORPACK: unpacking with the command PKUNZIP through the interpreter, as PATH finds "
       "/opt/dos/PKUNZIP before the kit's own; KEST_ARCHIVERS=builtin leaves it aside\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + ", " +
                 std::to_string(c.foreign.size()) + " on PATH");
    // Set before `chosen` is built, since the constructor reads the variable and a later change
    // would have no effect on the run.
    kit_testing::ScopedEnv variable("KEST_ARCHIVERS", c.variable);
    Choosing run;
    run.path.foreign = c.foreign;
    NotingArchiver &builtin = run.builtin, &command = run.command;
    ::testing::internal::CaptureStderr();
    ChosenArchiver chosen(run.frame, builtin, command, run.path);
    // Asked twice each way: the choice and its line come once.
    for (int i = 0; i < 2; ++i) {
      // Unpacking is asked first, so where both directions use the commands the PKUNZIP line
      // stands before the PKZIP line in `said`.
      chosen.ready(false);
      chosen.unpack("C:\\MAIL\\MYDOOR.ZIP", {});
      chosen.ready(true);
      chosen.pack("C:\\MAIL\\MYDOOR.QWK", {});
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    NotingArchiver& packer = std::string(c.packer) == "builtin" ? builtin : command;
    NotingArchiver& unpacker = std::string(c.unpacker) == "builtin" ? builtin : command;
    // One call in each of the two rounds gives 2; a choice that switched archivers between rounds
    // would leave 1 here.
    EXPECT_EQ(std::count(packer.asked.begin(), packer.asked.end(), packer.name + " packs"), 2);
    EXPECT_EQ(std::count(unpacker.asked.begin(), unpacker.asked.end(), unpacker.name + " unpacks"),
              2);
  }
}

TEST(ArchiverChoice, AnotherWordEndsTheRunWithTheUsage) {
  // Differs from "command" only in the case of its first letter: the comparison is exact, so it is
  // refused like any other word.
  kit_testing::ScopedEnv variable("KEST_ARCHIVERS", "Command");
  Choosing run;
  try {
    ChosenArchiver chosen(run.frame, run.builtin, run.command, run.path);
    ADD_FAILURE() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.status, 1);
  }
  // The refusal is expected on the captured screen, unlike the hints, which go to standard error.
  EXPECT_EQ(run.screen.shown(),
            "KEST_ARCHIVERS holds \"Command\", which is neither builtin nor command\n"
            "Usage: DORPACK door_packet\n");
}

}  // namespace
