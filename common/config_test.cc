/*
 * Checks how KESTRL.CFG is located and decoded. The path cases set KESTDIR and compare what
 * readerConfigPath builds; the parsing cases make an 843-byte image with cfgBytes, change or cut
 * it where needed, and run it through parse, which reads from memory. The last test goes through
 * loadReaderConfig with a real file in a temporary directory, so it joins both halves.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "testing/memory_file.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::ScopedEnv;

TEST(ReaderConfigPath, KestDirForms) {
  ScopedEnv kestDir("KESTDIR", nullptr);
  struct Case {
    const char* kestDir;  // nullptr: unset
    const char* path;
  } cases[] = {
      {nullptr, "KESTRL.CFG"},
      {"C:\\KEST", "C:\\KEST\\KESTRL.CFG"},
      {"C:\\KEST\\", "C:\\KEST\\KESTRL.CFG"},
      {"C:\\KEST\\\\\\", "C:\\KEST\\KESTRL.CFG"},
      {"C:", "C:\\KESTRL.CFG"},
      {"", "\\KESTRL.CFG"},
      {"\\\\", "\\KESTRL.CFG"},
  };
  // Trailing backslashes collapse to one separator, and a set but empty KESTDIR differs from an
  // unset one: it gives the root, not the bare name.
  for (const Case& c : cases) {
    kestDir.set(c.kestDir);
    char path[kConfigPathSize];
    ASSERT_TRUE(readerConfigPath(path));
    EXPECT_STREQ(path, c.path) << (c.kestDir ? c.kestDir : "(unset)");
  }
  // 70 characters, one backslash, the 10 of KESTRL.CFG and the NUL make 82, exactly
  // kConfigPathSize.
  kestDir.set(std::string(70, 'd').c_str());
  char path[kConfigPathSize];
  EXPECT_TRUE(readerConfigPath(path));
  // The longest path fills the buffer to its last byte.
  EXPECT_EQ(std::string(path), std::string(70, 'd') + "\\KESTRL.CFG");
  // The limit counts the directory without its trailing backslashes, so it is the 71 letters that
  // fail here, not the total of 73.
  kestDir.set((std::string(71, 'd') + "\\\\").c_str());
  EXPECT_FALSE(readerConfigPath(path));
}

ReaderConfig parse(const std::string& bytes, bool fitName) {
  kit_testing::MemoryBytes file(bytes);
  host::InFile in;
  in.open(file, host::FileMode::Raw);
  ReaderConfig config;
  parseReaderConfig(in, config, fitName);
  return config;
}

std::string cfgBytes(const std::string& name, const std::string& packetDir,
                     const std::string& replyDir, int removeWork) {
  std::string b(843, '\x55');  // fields not read hold noise
  // Clears the whole field before writing, so the noise cannot follow the text. The text must be
  // shorter than the width, or no NUL remains and a longer one runs into the next bytes.
  auto put = [&](size_t at, size_t width, const std::string& text) {
    b.replace(at, width, std::string(width, '\0'));
    b.replace(at, text.size(), text);
  };
  put(offsetof(ConfigRecord, userName), 26, name);
  put(offsetof(ConfigRecord, packetDir), 64, packetDir);
  put(offsetof(ConfigRecord, replyDir), 64, replyDir);
  b[841] = static_cast<char>(removeWork & 0xFF);
  b[842] = static_cast<char>(removeWork >> 8);
  return b;
}

TEST(ParseReaderConfig, ReadsTheFourFields) {
  // The two bytes of 0x0102 differ, so reading them in the wrong order would give 0x0201.
  ReaderConfig c = parse(cfgBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY\\", 0x0102), false);
  EXPECT_STREQ(c.userName, "JOHN DOE");
  EXPECT_STREQ(c.packetDir, "C:\\MAIL");
  EXPECT_STREQ(c.replyDir, "C:\\REPLY\\");
  EXPECT_EQ(c.removeWork, 0x0102);
  // 8 characters of name plus 17 spaces make the 25 that fitName asks for.
  ReaderConfig fitted = parse(cfgBytes("JOHN DOE", "", "", 0), true);
  EXPECT_EQ(std::string(fitted.userName), "JOHN DOE" + std::string(17, ' '));
}

TEST(ParseReaderConfig, ShortFilesLeaveMissingFieldsEmpty) {
  std::string full = cfgBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1);
  // 496 bytes end just before packetDir at offset 497, so only the name is present.
  ReaderConfig c = parse(full.substr(0, 496), false);
  EXPECT_STREQ(c.userName, "JOHN DOE");
  EXPECT_STREQ(c.packetDir, "");
  EXPECT_STREQ(c.replyDir, "");
  EXPECT_EQ(c.removeWork, 0);
  // The cut drops offset 842, the high byte, which then counts as 0.
  ReaderConfig cut = parse(full.substr(0, 842), false);  // removeWork keeps its low byte
  EXPECT_EQ(cut.removeWork, 1);
  ReaderConfig empty = parse("", true);
  EXPECT_EQ(std::string(empty.userName), std::string(25, ' '));
}

// With no NUL in the field, the last byte of each width is given up for the terminator: 26 gives
// 25, and 64 gives 63.
TEST(ParseReaderConfig, TextsWithoutNulEndAtTheirWidths) {
  std::string b = cfgBytes("", "", "", 0);
  b.replace(offsetof(ConfigRecord, userName), 26, std::string(26, 'N'));
  b.replace(offsetof(ConfigRecord, packetDir), 64, std::string(64, 'P'));
  b.replace(offsetof(ConfigRecord, replyDir), 64, std::string(64, 'R'));
  ReaderConfig c = parse(b, false);
  EXPECT_EQ(std::string(c.userName), std::string(25, 'N'));
  EXPECT_EQ(std::string(c.packetDir), std::string(63, 'P'));
  EXPECT_EQ(std::string(c.replyDir), std::string(63, 'R'));
}

TEST(LoadReaderConfig, FindsTheFileThroughKestDirOrFails) {
  kit_testing::TempDir dir;
  kit_testing::writeReaderConfig(dir / "KESTRL.CFG", "ANN", "C:\\Q", "C:\\R", 1);
  ScopedEnv kestDir("KESTDIR", dir.path);
  ReaderConfig c;
  ASSERT_EQ(loadReaderConfig(host::realFileSystem(), c, false), kConfigLoaded);
  EXPECT_STREQ(c.userName, "ANN");
  EXPECT_EQ(c.removeWork, 1);
  // The directory does not exist, so opening fails and the config keeps its initial empty values.
  kestDir.set((dir.path + "/none").c_str());
  ReaderConfig untouched;
  EXPECT_EQ(loadReaderConfig(host::realFileSystem(), untouched, false), kConfigNotOpened);
  EXPECT_STREQ(untouched.userName, "");
}

}  // namespace
