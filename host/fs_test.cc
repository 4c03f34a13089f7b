/*
 * Checks the directory services against real entries in a temporary directory that each test makes
 * for itself. Files are mostly written in one letter case and asked for in another, so that the
 * lookup is tested along with the service. Where a test needs a working directory, its ScopedCwd
 * is declared after the TempDir and is therefore destroyed before it. What depends on the disk's
 * own treatment of case is probed at run time, not assumed from the platform.
 */
#include "host/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/file_system.h"
#include "host/path.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::makeDirs;
using kit_testing::pathExists;
using kit_testing::ScopedCwd;
using kit_testing::ScopedEnv;
using kit_testing::TempDir;
using kit_testing::writeFile;

TEST(FindFirst, MatchesRegularVisibleFilesOnly) {
  TempDir tmp;
  makeDirs(tmp / "Packets");
  writeFile(tmp / "Packets/board.qwk", "");
  writeFile(tmp / "Packets/.hidden.rep", "");
  // With the hidden file above, this gives *.REP two candidates that must both be refused, one for
  // its kind and one for its name.
  makeDirs(tmp / "Packets/DIR.REP");
  makeDirs(tmp / "Packets/.dots");
  writeFile(tmp / "Packets/.dots/visible.txt", "");
  KIT_SYMLINK_OR_SKIP("board.qwk", (tmp / "Packets/link.zip").c_str());
  // The target is never made, so the link is listed but leads to no regular file, and DANGLING has
  // to fail.
  KIT_SYMLINK_OR_SKIP("missing", (tmp / "Packets/dangling").c_str());
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  struct Case {
    const char* pattern;
    bool found;
  } cases[] = {
      {"Q:\\PACKETS\\BOARD.QWK", true},
      {"Q:\\packets\\board.qwk", true},
      {"Q:\\PACKETS\\BOARD.REP", false},
      {"Q:\\PACKETS\\DIR.REP", false},
      {"Q:\\PACKETS", false},
      {"Q:\\PACKETS\\.HIDDEN.REP", false},
      {"Q:\\PACKETS\\*.REP", false},  // only a directory and a hidden file match
      {"Q:\\PACKETS\\*.QWK", true},
      {"Q:\\PACKETS\\B?ARD.*", true},
      {"Q:\\PACKETS\\*.ZIP", true},  // a link to a regular file
      {"Q:\\PACKETS\\LINK.ZIP", true},
      {"Q:\\PACKETS\\DANGLING", false},
      {"Q:\\PACKETS\\*", true},
      {"Q:\\PACKETS\\.DOTS\\VISIBLE.TXT", true},  // only the last component is tested
      {"Q:\\NOWHERE\\*", false},
      {"Q:\\PACKETS\\", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(host::findFirst(c.pattern), c.found) << c.pattern;
}

TEST(FindFirst, RelativeAndDriveRelativePatterns) {
  TempDir tmp;
  writeFile(tmp / "reply.rep", "");
  ScopedCwd cwd(tmp.path);
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  EXPECT_TRUE(host::findFirst("REPLY.REP"));
  EXPECT_TRUE(host::findFirst("*.REP"));
  // No backslash follows the colon. The working directory and drive Q are the same directory here,
  // so the file is found from either.
  EXPECT_TRUE(host::findFirst("Q:REPLY.REP"));
  EXPECT_TRUE(host::findFirst("Q:*.rep"));
  EXPECT_FALSE(host::findFirst("*.QWK"));
}

TEST(Directories, WorkDirectoryRoundTrip) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  std::string start = host::currentDir();
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(kit_testing::makeDirectory(host::hostPath("WORK").c_str()), 0);
  // The existing entry is used.
  EXPECT_NE(kit_testing::makeDirectory(host::hostPath("work").c_str()), 0);
  // A third spelling still reaches the one directory made as WORK.
  EXPECT_TRUE(host::isDirectory("Work"));
  EXPECT_FALSE(host::isRegularFile("WORK"));
  // This call takes a host path without a case lookup, so WORK is spelled just as it was made.
  EXPECT_TRUE(host::changeToHostDir(start + host::hostSeparator() + "WORK"));
  EXPECT_EQ(host::currentDir(), start + host::hostSeparator() + "WORK");
  writeFile("messages.dat", "x");
  EXPECT_TRUE(host::isRegularFile("MESSAGES.DAT"));
  EXPECT_FALSE(host::isDirectory("MESSAGES.DAT"));
  EXPECT_TRUE(host::removeFile("MESSAGES.DAT"));
  EXPECT_FALSE(host::removeFile("MESSAGES.DAT"));
  // The directory is left before it is removed, and its only file is already deleted, since rmdir
  // takes only an empty directory.
  EXPECT_TRUE(host::changeToHostDir(start));
  EXPECT_FALSE(host::removeFile("WORK"));
  EXPECT_EQ(::rmdir(host::hostPath("work").c_str()), 0);
  EXPECT_FALSE(pathExists(tmp / "WORK"));
  EXPECT_FALSE(host::changeToHostDir(start + host::hostSeparator() + "WORK"));
  EXPECT_FALSE(host::changeToHostDir(""));
}

// Where the disk keeps case, only an entry spelled WORK answers to WORK, whatever stands beside
// it; a link counts as what it is listed as.
TEST(Directories, StoredSpellingIsTheListings) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  // A value left from before shows that the call clears the string when nothing answers. It still
  // returns true, because the listing itself succeeded.
  std::string spelling = "stale";
  EXPECT_TRUE(host::storedSpelling("WORK", spelling));
  EXPECT_EQ(spelling, "");
  makeDirs(tmp / "work");
  // A disk that ignores case (NTFS, or wine's view of any disk) answers to WORK with it.
  const bool ignoresCase = pathExists(tmp / "WORK");
  EXPECT_TRUE(host::storedSpelling("WORK", spelling));
  EXPECT_EQ(spelling, ignoresCase ? "work" : "");
  // The rest needs work and WORK side by side, which a disk that ignores case cannot hold.
  if (ignoresCase) return;
  KIT_SYMLINK_OR_SKIP("missing", (tmp / "WORK").c_str());
  EXPECT_TRUE(host::storedSpelling("WORK", spelling));
  EXPECT_EQ(spelling, "WORK");
  // Neither work nor WORK is spelled so, and near matches do not count on this disk.
  EXPECT_TRUE(host::storedSpelling("Work", spelling));
  EXPECT_EQ(spelling, "");
}

TEST(Directories, ListFilesGivesVisibleRegularFiles) {
  TempDir tmp;
  writeFile(tmp / "MESSAGES.DAT", "");
  writeFile(tmp / "001.NDX", "");
  writeFile(tmp / ".hidden", "");
  makeDirs(tmp / "SUB");
  ScopedCwd cwd(tmp.path);
  std::vector<std::string> names = host::listFiles();
  // The listing comes in no set order, so it is sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"001.NDX", "MESSAGES.DAT"}));
}

// A stamp counts nanoseconds from 1970 on every system (the zip module dates members by it),
// and a time set is the time listed.
TEST(Directories, StampsCountFromTheEpoch) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  writeFile(tmp / "CONTROL.DAT", "x");
  constexpr int64_t kSeconds = 1000000000;  // 2001-09-09
  ASSERT_TRUE(host::realFileSystem().setTimeHere("CONTROL.DAT", kSeconds));
  std::vector<host::FileStamp> stamps;
  ASSERT_TRUE(host::listFileStamps(stamps));
  // Must stop the test on failure, as the lines below index the first stamp.
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_EQ(stamps[0].name, "CONTROL.DAT");
  EXPECT_EQ(stamps[0].id.size, 1u);
  // Seconds went in and nanoseconds come out: 10^9 times 10^9 is 10^18, which still fits in
  // int64_t.
  EXPECT_EQ(stamps[0].id.modified, kSeconds * 1000000000);
}

}  // namespace
