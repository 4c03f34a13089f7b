#include <gtest/gtest.h>

#include "host/file_system.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::pathExists;
using kit_testing::readFile;
using kit_testing::ScopedCwd;
using kit_testing::TempDir;
using kit_testing::writeFile;

// A kept file comes back only where its name is free; a file of another standing there is
// never replaced, and the kept one waits for a later putBackAll.
TEST(KeptFiles, PutBackNeverReplacesAnotherFile) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  host::RealFileSystem& files = host::realFileSystem();
  writeFile(tmp / "NOTES.TXT", "notes");
  writeFile(tmp / "LETTER.TXT", "letter");
  ASSERT_TRUE(files.keepFile("NOTES.TXT"));
  ASSERT_TRUE(files.setAside("LETTER.TXT"));
  EXPECT_FALSE(pathExists(tmp / "LETTER.TXT"));
  EXPECT_FALSE(files.setAside("LETTER.TXT"));  // nothing there to set aside

  // NOTES.TXT still stands as itself: its link is dropped. LETTER.TXT's name is taken.
  writeFile(tmp / "LETTER.TXT", "a newer letter");
  files.putBackAll();
  EXPECT_EQ(readFile(tmp / "NOTES.TXT"), "notes");
  EXPECT_EQ(readFile(tmp / "LETTER.TXT"), "a newer letter");
  EXPECT_TRUE(files.isKept("LETTER.TXT"));
  EXPECT_FALSE(files.isKept("NOTES.TXT"));

  // Moved away meanwhile (as PKZIP -m does), each comes back from what was kept.
  ASSERT_TRUE(files.keepFile("NOTES.TXT"));
  ::unlink((tmp / "NOTES.TXT").c_str());
  ::unlink((tmp / "LETTER.TXT").c_str());
  files.putBackAll();
  EXPECT_EQ(readFile(tmp / "NOTES.TXT"), "notes");
  EXPECT_EQ(readFile(tmp / "LETTER.TXT"), "letter");
  EXPECT_FALSE(pathExists(tmp / host::kKeptDir));
}

// A journal-like file replaces the earlier one only once whole; no scratch stays.
TEST(KeptFiles, ReplaceSyncedLeavesOnlyTheWholeFile) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  writeFile(tmp / ".UNPACKED", "old");
  ASSERT_TRUE(host::realFileSystem().replaceSynced(".UNPACKED", "new list"));
  EXPECT_EQ(readFile(tmp / ".UNPACKED"), "new list");
  EXPECT_EQ(kit_testing::listDir(tmp.path), std::vector<std::string>{".UNPACKED"});
}

}  // namespace
