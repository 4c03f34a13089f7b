// What each argument form means to the four programs: where a relative path is taken from,
// which words are options, and what becomes of arguments beyond the one file name.
#include <gtest/gtest.h>

#include <filesystem>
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
// goes in front of it. A bare name, or a drive alone, goes to the configured directory; a
// host path and a drive with its directory stand as they are.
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
    std::string arg;
    std::string dir;  // where the inputs are found and the output made; "": the configured
    const char* tag;
  } cases[] = {
      {"./x", start, "IN START"},
      {"sub/x", start + "/sub", "IN SUB"},
      {"sub\\x", start + "/sub", "IN SUB"},
      {"../x", "start", "IN PARENT"},
      {".\\sub/./x", start + "/sub", "IN SUB"},
      {"x", "", "ON DRIVE C"},
      {"C:x", "", "ON DRIVE C"},
      {"C:\\sub\\x", "c/sub", "ON DRIVE C"},
      {s / (start + "/sub/x"), start + "/sub", "IN SUB"},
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
      if (!c.dir.empty() && c.dir[0] != 'c') {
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

// A drive mapped to a relative directory is that directory of the start directory, for the
// inputs found before the run enters WORK and for what it opens and unpacks from inside.
TEST(Arguments, ARelativeDriveMappingIsTakenFromTheStartDirectory) {
  reliability::Sandbox s;
  for (const Program& p : kPrograms) {
    writeInputs(s, "c/MAIL", "ON DRIVE C");
    writeInputs(s, "c/REPLY", "ON DRIVE C");
    const bool packer = std::string(p.output) == ".QWK";
    const std::string output = s / ((packer ? "c/MAIL/X" : "c/REPLY/X") + std::string(p.output));
    RunResult r = kit_testing::run(s / "start", {p.name, "x"}, s.environment({"DOSDRIVE_C=../c"}));
    ASSERT_EQ(r.status, 0) << p.name << "\n" << r.out << r.err;
    EXPECT_NE(outputText(s, output).find("ON DRIVE C"), std::string::npos) << p.name;
  }
}

// A name longer than a DOS name is cut to 8 characters, so a file the user sees is looked for
// under another name: the hint says so, and the run fails as for any missing input.
TEST(Arguments, ANameCutTo8CharactersIsNamedWhenItsFileIsMissing) {
  reliability::Sandbox s;
  writeInputs(s, "start", "IN START");
  for (const char* ext : {".CAP", ".ZIP", ".REP"})
    std::filesystem::rename(s / (std::string("start/X") + ext),
                            s / (std::string("start/verylongname") + ext));
  const struct {
    const char* name;
    int status;
    const char* looked;
  } cases[] = {{"BRDPACK", 5, "VERYLONG.CAP"},
               {"DORPACK", 2, "VERYLONG.ZIP"},
               {"BRDPOST", 2, "VERYLONG.REP"},
               {"DORPOST", 2, "VERYLONG.REP"}};
  for (const auto& c : cases) {
    RunResult r = s.go({c.name, "./verylongname"});
    EXPECT_EQ(r.status, c.status) << c.name << r.out;
    EXPECT_EQ(r.err, std::string(c.name) +
                         ": only the first 8 characters of a name count: ./verylongname was "
                         "looked for as " +
                         (s / "start/") + c.looked +
                         "; give the file a name of at most 8 characters before its extension\n")
        << c.name;
    // A name of 8 characters or fewer gets no such line.
    EXPECT_EQ(s.go({c.name, "./nothing"}).err, "") << c.name;
  }
}

// A long option the reply converters do not know is refused as the packers refuse theirs; the
// one-dash and slash switches keep their rule: the letter E anywhere turns echo marking on.
TEST(Arguments, ReplyConvertersRefuseLongOptionsTheyDoNotKnow) {
  reliability::Sandbox s;
  s.writeInputs();
  auto outputOf = [&](const std::string& p) {
    return s / (p == "BRDPOST" ? "c/REPLY/MYBOARD.PCB" : "c/REPLY/MYDOOR.ZPM");
  };
  for (const char* p : {"BRDPOST", "DORPOST"}) {
    const char* arg = p[0] == 'B' ? "MYBOARD" : "MYDOOR";
    const std::string usage = s.go({p}).out;
    for (const char* option : {"--verbose", "--debug", "--layout=standard", "--e"}) {
      for (const std::vector<std::string>& argv :
           std::vector<std::vector<std::string>>{{p, option, arg}, {p, arg, option}}) {
        RunResult r = s.go(argv);
        EXPECT_EQ(r.status, 1) << p << option;
        EXPECT_EQ(r.out, usage) << p << option;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(std::string(option) + " is no option of " + p), std::string::npos)
            << r.err;
        EXPECT_FALSE(pathExists(outputOf(p)));
        EXPECT_FALSE(pathExists(s / "start/WORK"));
      }
    }
  }
  for (const char* p : {"BRDPOST", "DORPOST"}) {
    const char* arg = p[0] == 'B' ? "MYBOARD" : "MYDOOR";
    const std::string output = outputOf(p);
    struct Case {
      const char* switchArg;
      bool echo;
    } cases[] = {{"-E", true},  {"/E", true},  {"-XE", true}, {"/e", true},
                 {"-X", false}, {"/x", false}, {"-", false},  {"--", false}};
    std::string plain, echoed;
    for (const Case& c : cases) {
      RunResult r = s.go({p, c.switchArg, arg});
      ASSERT_EQ(r.status, 0) << p << c.switchArg << r.out << r.err;
      EXPECT_EQ(r.err, "");
      std::string& same = c.echo ? echoed : plain;
      if (same.empty()) same = readFile(output);
      EXPECT_EQ(readFile(output), same) << p << c.switchArg;
    }
    EXPECT_NE(plain, echoed) << p;
  }
}

// One file per run, as before; the arguments left aside are named on standard error.
TEST(Arguments, ArgumentsBeyondTheFileNameAreNamedAsIgnored) {
  reliability::Sandbox s;
  s.writeInputs();
  writeFile(s / "start/other one.cap", reliability::boardCapture(1));
  struct Case {
    std::vector<std::string> argv;
    std::string output;  // made from the file name that counts
    std::string line;    // standard error
  } cases[] = {
      // The reply converters take the last name, as they always did.
      {{"BRDPOST", "MYDOOR", "/E", "MYBOARD"},
       "c/REPLY/MYBOARD.PCB",
       "BRDPOST: one file per run: converting MYBOARD, ignoring MYDOOR\n"},
      {{"DORPOST", "A", "B", "MYDOOR"},
       "c/REPLY/MYDOOR.ZPM",
       "DORPOST: one file per run: converting MYDOOR, ignoring A B\n"},
      // The packers take the first; they come last, as they replace the mail packets.
      {{"BRDPACK", "MYBOARD", "./other one.cap", "NONE"},
       "c/MAIL/MYBOARD.QWK",
       "BRDPACK: one file per run: converting MYBOARD, ignoring './other one.cap' NONE\n"},
      {{"DORPACK", "--layout=standard", "MYDOOR", "MYBOARD"},
       "c/MAIL/MYDOOR.QWK",
       "DORPACK: one file per run: converting MYDOOR, ignoring MYBOARD\n"},
  };
  for (const Case& c : cases) {
    RunResult r = s.go(c.argv);
    EXPECT_EQ(r.status, 0) << c.argv[0] << r.out << r.err;
    EXPECT_EQ(r.err, c.line);
    EXPECT_TRUE(pathExists(s / c.output)) << c.output;
  }
  EXPECT_FALSE(pathExists(s / "start/OTHER ON.QWK"));
  EXPECT_FALSE(pathExists(s / "c/MAIL/NONE.QWK"));
  EXPECT_FALSE(pathExists(s / "c/REPLY/MYDOOR.PCB"));
}

}  // namespace
