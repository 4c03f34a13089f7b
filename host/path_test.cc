/*
 * Checks the case-blind name comparison, the wildcard matcher and the translation of DOS paths,
 * mostly by tables of inputs and expected results. The path tests create real entries in a
 * temporary directory, because hostPath looks names up on disk, and point drive letters at it
 * through scoped DOSDRIVE_X variables. hostSeparator decides which of them run: three need '/',
 * one needs '\', and the rest skip themselves.
 */
#include "host/path.h"

#include <gtest/gtest.h>

#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::makeDirs;
using kit_testing::ScopedCwd;
using kit_testing::ScopedEnv;
using kit_testing::TempDir;
using kit_testing::writeFile;

TEST(NameMatch, SameNameIgnoringCase) {
  // '@' and '`', '[' and '{', and the bytes C4 and E4 lie 0x20 apart just as 'A' and 'a' do, yet
  // must stay different: only A to Z are folded.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"FOO.QWK", "foo.qwk", true},
      {"Foo", "fOO", true},
      {"", "", true},
      {"FOO", "FOOD", false},
      {"A_B", "a_b", true},
      {"@", "`", false},
      {"[", "{", false},
      {"\xc4", "\xe4", false},
      {"Z", "z", true},
  };
  for (const auto& c : cases) EXPECT_EQ(host::sameNameIgnoringCase(c.a, c.b), c.same) << c.a;
}

TEST(NameMatch, Wildcards) {
  // "*a" on "aaa" needs the backtracking: the pattern's 'a' first meets the first letter with two
  // left over, so the star takes one more letter twice, until that 'a' falls on the last. A dot is
  // an ordinary character, so "*.*" refuses a name without one.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.QWK", "board.qwk", true},
      {"*.QWK", "board.qwk.bak", false},
      {"B?ARD.*", "board.rep", true},
      {"B?ARD.*", "bard.rep", false},
      {"*", "anything", true},
      {"*", "", true},
      {"?", "", false},
      {"a*b*c", "aXXbYYbZc", true},
      {"a*b*c", "aXXbYYbZ", false},
      {"**x", "abx", true},
      {"exact", "EXACT", true},
      {"exact", "exactly", false},
      {"*.*", "NODOT", false},
      {"*a", "aaa", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(HostPath, DriveMapping) {
  if (host::hostSeparator() != '/') GTEST_SKIP() << "host paths in the POSIX form";
  TempDir tmp;
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  ScopedEnv z("DOSDRIVE_Z", nullptr);
  // Slashes ending a mapping are cut before the rest is joined, so R:\A gets one slash and not
  // three.
  std::string withSlash = tmp.path + "//";
  ScopedEnv r("DOSDRIVE_R", withSlash.c_str());
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"Q:\\A\\B.TXT", tmp.path + "/A/B.TXT"},
      {"q:\\A\\B.TXT", tmp.path + "/A/B.TXT"},
      {"Q:FOO", tmp.path + "/FOO"},
      {"Q:FOO\\BAR", tmp.path + "/FOO/BAR"},
      {"Q:", tmp.path},
      {"Q:\\", tmp.path + "/"},
      {"R:\\A", tmp.path + "/A"},
      {"Z:\\NO_SUCH_KIT_DIR\\A", "/NO_SUCH_KIT_DIR/A"},
      {"Z:NO_SUCH_KIT_DIR", "/NO_SUCH_KIT_DIR"},
      {"Z:", "/"},
      {"NO_SUCH_KIT_DIR\\A", "NO_SUCH_KIT_DIR/A"},
      {"\\NO_SUCH_KIT_DIR\\A", "/NO_SUCH_KIT_DIR/A"},
      {"/NO_SUCH_KIT_DIR/A", "/NO_SUCH_KIT_DIR/A"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::hostPath(c.dos), c.host) << c.dos;
}

TEST(HostPath, MatchesEachComponentIgnoringCase) {
  if (host::hostSeparator() != '/') GTEST_SKIP() << "host paths in the POSIX form";
  TempDir tmp;
  makeDirs(tmp / "Mail/Sub");
  writeFile(tmp / "Mail/Sub/File.txt", "x");
  // Two entries differing only in case: the exact spelling wins, else the first in byte order.
  writeFile(tmp / "Mail/ab", "");
  // This needs a directory that tells case apart. "Ab" matches neither spelling exactly and goes
  // to "AB", since 'A' (0x41) sorts before 'a' (0x61).
  writeFile(tmp / "Mail/AB", "");
  makeDirs(tmp / "mapped");
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  std::string upperMap = tmp.path + "/MAPPED";
  ScopedEnv m("DOSDRIVE_M", upperMap.c_str());
  // The walk ends at the first component without a match: after NEW, SUB stays as given although
  // Mail holds a Sub. Doubled separators are stepped over but kept in the result.
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"Q:\\MAIL\\SUB\\FILE.TXT", tmp.path + "/Mail/Sub/File.txt"},
      {"Q:\\mail\\sub\\file.txt", tmp.path + "/Mail/Sub/File.txt"},
      {"Q:\\Mail\\Sub\\File.txt", tmp.path + "/Mail/Sub/File.txt"},
      {"Q:\\MAIL\\NEW\\SUB", tmp.path + "/Mail/NEW/SUB"},
      {"Q:\\MAIL\\SUB\\NEW.TXT", tmp.path + "/Mail/Sub/NEW.TXT"},
      {"Q:\\MAIL\\ab", tmp.path + "/Mail/ab"},
      {"Q:\\MAIL\\Ab", tmp.path + "/Mail/AB"},
      {"Q:\\MAIL\\\\SUB", tmp.path + "/Mail//Sub"},
      // The mapped directory is taken as configured, never looked up.
      {"M:\\X", upperMap + "/X"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::hostPath(c.dos), c.host) << c.dos;
}

TEST(HostPath, RelativePathsLookUpFromCurrentDirectory) {
  if (host::hostSeparator() != '/') GTEST_SKIP() << "host paths in the POSIX form";
  TempDir tmp;
  makeDirs(tmp / "Work");
  writeFile(tmp / "Work/control.dat", "");
  ScopedCwd cwd(tmp.path);
  EXPECT_EQ(host::hostPath("WORK\\CONTROL.DAT"), "Work/control.dat");
  // The file lies one level down, in Work, so nothing in the current directory matches and the
  // name stays as given.
  EXPECT_EQ(host::hostPath("CONTROL.DAT"), "CONTROL.DAT");
  EXPECT_EQ(host::hostPath("..\\"), "../");
}

// On Windows a drive letter is the system's own drive unless DOSDRIVE_X maps it, host paths
// keep backslashes, and each existing component is spelled as its directory stores it.
TEST(HostPath, WindowsDrivesAreRealDrivesUnlessMapped) {
  if (host::hostSeparator() != '\\') GTEST_SKIP() << "host paths in the Windows form";
  TempDir tmp;
  makeDirs(tmp / "Mail");
  writeFile(tmp / "Mail/File.txt", "x");
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  ScopedEnv z("DOSDRIVE_Z", nullptr);
  std::string withSlash = tmp.path + "//";
  ScopedEnv r("DOSDRIVE_R", withSlash.c_str());
  // A mapped drive gets a separator put in, so q:FOO lands inside the directory, while the
  // unmapped Z:NO_SUCH_KIT_DIR keeps its drive-relative form.
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"Q:\\A\\B.TXT", tmp.path + "\\A\\B.TXT"},
      {"q:FOO", tmp.path + "\\FOO"},
      {"Q:", tmp.path},
      {"Q:\\", tmp.path + "\\"},
      {"R:\\A", tmp.path + "\\A"},
      {"Q:\\mail\\file.txt", tmp.path + "\\Mail\\File.txt"},
      {"Q:\\MAIL\\NEW\\SUB", tmp.path + "\\Mail\\NEW\\SUB"},
      {"Z:\\NO_SUCH_KIT_DIR\\A", "Z:\\NO_SUCH_KIT_DIR\\A"},
      {"Z:NO_SUCH_KIT_DIR", "Z:NO_SUCH_KIT_DIR"},
      {"Z:", "Z:"},
      {"NO_SUCH_KIT_DIR\\A", "NO_SUCH_KIT_DIR\\A"},
      {"/NO_SUCH_KIT_DIR/A", "\\NO_SUCH_KIT_DIR\\A"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::hostPath(c.dos), c.host) << c.dos;
  // Two leading separators make the host form; a drive letter or a single backslash is still DOS
  // form.
  EXPECT_TRUE(host::isHostPath("\\\\server\\share\\MAIL"));
  EXPECT_FALSE(host::isHostPath("C:\\MAIL"));
  EXPECT_FALSE(host::isHostPath("\\MAIL"));
}

}  // namespace
