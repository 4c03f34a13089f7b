// What the disk must give on every system the kit runs on, the places where Windows differs
// from POSIX by default: raw bytes stay raw (no text mode below the kit's own), a file
// replaces another in one step, and an open file is known by an identity of its own.
#include <gtest/gtest.h>

#include <string>

#include "host/file_system.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using host::FileMode;
using host::realFileSystem;
using kit_testing::readFile;
using kit_testing::ScopedCwd;
using kit_testing::TempDir;
using kit_testing::writeFile;

std::string written(const char* name, const std::string& bytes, FileMode mode) {
  host::OutFile out;
  EXPECT_TRUE(realFileSystem().create(name, mode, out));
  out.write(bytes.data(), bytes.size());
  EXPECT_TRUE(out.close());
  return readFile(name);
}

std::string readBack(const char* name, FileMode mode) {
  host::InFile in;
  EXPECT_TRUE(realFileSystem().openIn(name, mode, in));
  std::string bytes;
  char buffer[64];
  for (size_t n; (n = in.read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

TEST(Disk, RawBytesStayAsTheyAreAndTextModeIsTheKitsOwn) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  const std::string bytes("a\r\nb\n\x1a\r\n\0z", 10);
  EXPECT_EQ(written("RAW.DAT", bytes, FileMode::Raw), bytes);
  EXPECT_EQ(readBack("RAW.DAT", FileMode::Raw), bytes);
  EXPECT_EQ(written("TEXT.DAT", "one\ntwo\n", FileMode::Text), "one\r\ntwo\r\n");
  // Text mode drops CR and ends at 0x1A.
  EXPECT_EQ(readBack("RAW.DAT", FileMode::Text), "a\nb\n");
}

TEST(Disk, AFileReplacesAnotherInOneStep) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  writeFile(tmp / "MYBOARD.QWK", "the earlier packet");
  writeFile(tmp / "NEW.QWK", "the new packet");
  ASSERT_TRUE(realFileSystem().replaceFile("NEW.QWK", "MYBOARD.QWK"));
  EXPECT_EQ(readFile(tmp / "MYBOARD.QWK"), "the new packet");
  EXPECT_FALSE(kit_testing::pathExists(tmp / "NEW.QWK"));
  // Nothing to move: the target as it was.
  EXPECT_FALSE(realFileSystem().replaceFile("NEW.QWK", "MYBOARD.QWK"));
  EXPECT_EQ(readFile(tmp / "MYBOARD.QWK"), "the new packet");
}

TEST(Disk, EachFileHasAnIdentityOfItsOwn) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  writeFile(tmp / "A.DAT", "a");
  writeFile(tmp / "B.DAT", "b");
  host::InFile a1, a2, b;
  ASSERT_TRUE(realFileSystem().openIn("A.DAT", FileMode::Raw, a1));
  ASSERT_TRUE(realFileSystem().openIn("a.dat", FileMode::Raw, a2));
  ASSERT_TRUE(realFileSystem().openIn("B.DAT", FileMode::Raw, b));
  EXPECT_EQ(a1.key(), a2.key());
  EXPECT_FALSE(a1.key() == b.key());
  EXPECT_NE(a1.key().inode, 0u);
  host::FileIdentity before, after;
  ASSERT_TRUE(realFileSystem().identityOf("A.DAT", before));
  EXPECT_EQ(before.inode, a1.key().inode);
  a1.close();
  a2.close();
  written("A.DAT", "a file made anew", FileMode::Raw);
  ASSERT_TRUE(realFileSystem().identityOf("A.DAT", after));
  EXPECT_FALSE(after == before);
}

}  // namespace
