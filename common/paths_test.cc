#include "common/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "host/path.h"

namespace {

// The last dot starts the extension, so "x.y.z" gives "x.y" and ".z", while a final "." or ".."
// counts as directory and leaves name and extension empty. Overlong names and extensions are cut
// to 8 and 4 characters without setting dirTooLong.
TEST(SplitPath, Parts) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\MAIL\\FOO.QWK", "C:", "\\MAIL\\", "FOO", ".QWK"},
      {"  foo.rep", "", "", "foo", ".rep"},
      {"A:FOO", "A:", "", "FOO", ""},
      {"dir/sub/x.y.z", "", "dir/sub/", "x.y", ".z"},
      {"ABCDEFGHIJKL.TEXT", "", "", "ABCDEFGH", ".TEX"},
      {"C:\\MAIL\\..", "C:", "\\MAIL\\..", "", ""},
      {"..", "", "..", "", ""},
      {"C:.", "C:", ".", "", ""},
      {"\\X\\", "", "\\X\\", "", ""},
      {"FOO.", "", "", "FOO", "."},
      // Only a letter before the colon is a drive; anything else is part of the name.
      {"`:FOO", "", "", "`:FOO", ""},
      {"1:\\X\\A.B", "", "1:\\X\\", "A", ".B"},
      {"\xC3:FOO", "", "", "\xC3:FOO", ""},
  };
  for (const Case& c : cases) {
    PathParts p = splitPath(c.path);
    EXPECT_STREQ(p.drive, c.drive) << c.path;
    EXPECT_STREQ(p.dir, c.dir) << c.path;
    EXPECT_STREQ(p.name, c.name) << c.path;
    EXPECT_STREQ(p.ext, c.ext) << c.path;
    EXPECT_FALSE(p.dirTooLong);
  }
}

TEST(SplitPath, LongDirectoryIsFlagged) {
  // The directory is 72 characters with its two separators, more than the 65 that fit beside the
  // terminator.
  std::string path = "\\" + std::string(70, 'd') + "\\FOO";
  EXPECT_TRUE(splitPath(path.c_str()).dirTooLong);
}

TEST(ResolvePath, FillsFromTheConfiguredDirectory) {
  struct Case {
    const char* arg;
    const char* configured;
    const char* path;  // merged with the resolved extension
  } cases[] = {
      {"foo", "C:\\MAIL", "C:\\MAIL\\FOO.CAP"},
      {"`:foo", "C:\\MAIL", "C:\\MAIL\\`:FOO.CAP"},
      {"FOO.TXT", "C:\\MAIL\\", "C:\\MAIL\\FOO.TXT"},
      {"A:foo", "C:\\MAIL", "A:\\MAIL\\FOO.CAP"},
      {"\\other\\foo", "C:\\MAIL", "C:\\other\\FOO.CAP"},
      {"d:\\x\\Foo.arc", "C:\\MAIL", "d:\\x\\FOO.arc"},
      {"foo", "", "FOO.CAP"},
      {"foo", "C:", "C:FOO.CAP"},
      {"foo", "/home/me/mail", "/home/me/mail/FOO.CAP"},  // a host directory joins with '/'
      {"foo", "\\MAIL", "\\MAIL\\FOO.CAP"},
      {"foo", "/home/me/mail/", "/home/me/mail/FOO.CAP"},
      {"foo", "MAIL", "MAIL\\FOO.CAP"},
      {"abcdefghijkl", "C:\\M", "C:\\M\\ABCDEFGH.CAP"},
      // An argument in a host directory takes no drive, whatever the configured one holds.
      {"/home/u/captures/myboard.cap", "C:\\MAIL", "/home/u/captures/MYBOARD.cap"},
      {"/home/u/MYBOARD", "C:\\MAIL", "/home/u/MYBOARD.CAP"},
      {"D:/x/foo", "C:\\MAIL", "D:/x/FOO.CAP"},
      // A relative directory is the user's own, taken from the start directory: no drive.
      {"./foo", "C:\\MAIL", "./FOO.CAP"},
      {"sub/foo", "C:\\MAIL", "sub/FOO.CAP"},
      {"..\\foo", "C:\\MAIL", "..\\FOO.CAP"},
      {"../up/foo", "/home/me/mail", "../up/FOO.CAP"},
  };
  for (const Case& c : cases) {
    // Host paths in the POSIX form are host paths only there.
    if (host::hostSeparator() != '/' && (c.arg[0] == '/' || c.configured[0] == '/')) continue;
    PathParts p = resolvePath(c.arg, c.configured, ".CAP");
    EXPECT_EQ(mergePath(p.drive, p.dir, p.name, p.ext), c.path) << c.arg << " " << c.configured;
  }
}

// Null and empty parts act alike, and a directory already ending in '/' gets no second separator.
TEST(MergePath, AbsentPartsAddNothing) {
  EXPECT_EQ(mergePath(nullptr, nullptr, "FOO", ".TXT"), "FOO.TXT");
  EXPECT_EQ(mergePath("c:", "", "FOO", ""), "c:FOO");
  EXPECT_EQ(mergePath("C:", "\\A/", "FOO", ".MSG"), "C:\\A/FOO.MSG");
}

}  // namespace
