#include "host/scratch_output.h"

#include <gtest/gtest.h>

#include "testing/memory_file_system.h"

namespace {

// Names of the output's directory other than the output itself: what a run left beside it.
std::vector<std::string> leftBeside(kit_testing::MemoryFileSystem& files) {
  files.changeDir("C:\\MAIL");
  std::vector<std::string> names;
  files.visitFiles([&](const std::string& name, const std::string&) {
    if (name != "MYBOARD.QWK") names.push_back(name);
  });
  files.changeDir("\\");
  return names;
}

// Each way a scratch output can end: the output holds the earlier bytes or the new ones
// whole, and nothing stays beside it.
TEST(ScratchOutput, LeavesTheEarlierOutputOrTheNewOneAndNoScratch) {
  struct Case {
    const char* what;
    bool commit;
    uint64_t failSync;
    const char* after;
  } cases[] = {
      {.what = "committed", .commit = true, .failSync = 0, .after = "new"},
      {.what = "dropped before the commit", .commit = false, .failSync = 0, .after = "old"},
      {.what = "not synced at the commit", .commit = true, .failSync = 1, .after = "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_testing::MemoryFileSystem files;
    files.put("C:\\MAIL\\MYBOARD.QWK", "old");
    files.failSync(c.failSync);
    {
      host::ScratchOutput scratch(files, "C:\\MAIL\\.MYBOARD.QWK.NEW");
      host::OutFile out;
      ASSERT_TRUE(scratch.create(host::FileMode::Raw, out));
      out.puts("new");
      ASSERT_TRUE(out.close());
      EXPECT_EQ(files.bytes("C:\\MAIL\\MYBOARD.QWK"), "old");
      if (c.commit) {
        EXPECT_EQ(scratch.commit("C:\\MAIL\\MYBOARD.QWK"), c.failSync == 0);
      }
    }
    EXPECT_EQ(files.bytes("C:\\MAIL\\MYBOARD.QWK"), c.after);
    EXPECT_TRUE(leftBeside(files).empty());
  }
}

}  // namespace
