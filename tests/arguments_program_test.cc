// What each argument form means to the four programs: where a relative path is taken from,
// which words are options, and what becomes of arguments beyond the one file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support.h"
#include "tests/reliability_kit.h"

namespace {

using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::writeFile;

struct Program {
  const char* name;
  const char* output;  // extension of what the run makes beside its input
};

const Program kPrograms[] = {
    {"BRDPACK", ".QWK"}, {"DORPACK", ".QWK"}, {"BRDPOST", ".PCB"}, {"DORPOST", ".ZPM"}};

// The inputs of all four programs for the base name X in `dir` (below the sandbox), each
// holding `tag` so that a run on the wrong file shows.
void writeInputs(const reliability::Sandbox& s, const std::string& dir, const std::string& tag) {
  kit_testing::makeDirs(s / dir);
  std::string capture = reliability::boardCapture(1);
  capture.replace(capture.find("Body line 0"), 11, tag);
  writeFile(s / (dir + "/X.CAP"), capture);
  writeFile(s / (dir + "/X.ZIP"),
            reliability::makeZip({{"X.TXT", reliability::doorCapture(1, tag)}}));
  std::string msg = reliability::messageFile({reliability::replyBlocks("SYSOP", "Hi", 0, tag)});
  writeFile(s / (dir + "/X.REP"), reliability::makeZip({{"X.MSG", msg}}));
  writeFile(s / (dir + "/X.QWK"),
            reliability::makeZip({{"CONTROL.DAT", reliability::controlDat()}}));
}

// The text a run's output holds: a reply file as it is, a packet's MESSAGES.DAT.
std::string outputText(const reliability::Sandbox& s, const std::string& path) {
  if (!kit_testing::endsWith(path, ".QWK")) return readFile(path);
  return s.members(path)["MESSAGES.DAT"];
}

// A directory in the argument without a drive is the user's own, from the start directory:
// the configured directory's drive (here C:, whose root also holds an X of each kind) never
// goes in front of it. Only a bare name goes to the configured directory.
TEST(Arguments, ARelativeDirectoryIsTakenFromTheStartDirectory) {
  reliability::Sandbox s;
  const std::string start = "start/here";  // so that ../ from it and from C:\ differ
  // Afresh for each run: a packer's output is the mail packet of the reply converters.
  auto inputs = [&] {
    writeInputs(s, start, "IN START");
    writeInputs(s, start + "/sub", "IN SUB");
    writeInputs(s, "start", "IN PARENT");
    for (const char* decoy : {"c", "c/sub", "c/MAIL", "c/REPLY"})
      writeInputs(s, decoy, "ON DRIVE C");
  };
  struct Case {
    const char* arg;
    std::string dir;  // where the inputs are found and the output made; "": the configured
    const char* tag;
  } cases[] = {
      {"./x", start, "IN START"},
      {"sub/x", start + "/sub", "IN SUB"},
      {"sub\\x", start + "/sub", "IN SUB"},
      {"../x", "start", "IN PARENT"},
      {".\\sub/./x", start + "/sub", "IN SUB"},
      {"x", "", "ON DRIVE C"},
  };
  for (const Program& p : kPrograms) {
    for (const Case& c : cases) {
      inputs();
      const auto drive = reliability::snapshot(s / "c");
      const bool packer = std::string(p.output) == ".QWK";
      const std::string dir = !c.dir.empty() ? c.dir : packer ? "c/MAIL" : "c/REPLY";
      const std::string output = s / (dir + "/X" + p.output);
      RunResult r = kit_testing::run(s / start, {p.name, c.arg}, s.environment({}));
      ASSERT_EQ(r.status, 0) << p.name << " " << c.arg << "\n" << r.out << r.err;
      ASSERT_TRUE(pathExists(output)) << p.name << " " << c.arg;
      EXPECT_NE(outputText(s, output).find(c.tag), std::string::npos) << p.name << " " << c.arg;
      if (!c.dir.empty()) {
        EXPECT_TRUE(reliability::snapshot(s / "c") == drive) << p.name << " " << c.arg;
      }
    }
  }
  // A missing file is named where it was looked for.
  RunResult r = kit_testing::run(s / start, {"BRDPACK", "./nothing"}, s.environment({}));
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
            "Error openning the file " + (s / start) + "/NOTHING.CAP\n");
  r = kit_testing::run(s / start, {"BRDPOST", "sub/nothing"}, s.environment({}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "File " + (s / start) + "/sub/NOTHING.REP cannot be found\n");
}

}  // namespace
