#include "host/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/captured_screen.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using host::FileMode;
using host::FileSystem;

std::vector<std::string> sortedFiles(FileSystem& files) {
  std::vector<std::string> names = files.listFiles();
  std::sort(names.begin(), names.end());
  return names;
}

std::string readAll(FileSystem& files, const char* name, FileMode mode) {
  host::InFile in;
  if (!files.openIn(name, mode, in)) return "<none>";
  std::string all;
  char chunk[64];
  while (size_t n = in.read(chunk, sizeof chunk)) all.append(chunk, n);
  return all;
}

void write(FileSystem& files, const char* name, const char* text, bool append, FileMode mode) {
  host::OutFile out;
  ASSERT_TRUE(append ? files.append(name, mode, out) : files.create(name, mode, out)) << name;
  out.puts(text);
  ASSERT_TRUE(out.close());
}

// What a run does with its files, on the disk and in memory: the two agree on every outcome,
// names in another letter case included.
TEST(FileSystem, MemoryDoesWhatTheDiskDoes) {
  kit_testing::TempDir tmp;
  kit_testing::ScopedCwd inTmp(tmp.path);
  ASSERT_EQ(::mkdir("SUB", 0755), 0);
  host::MemoryFileSystem memory;
  memory.putDirectory("SUB");
  for (FileSystem* files :
       {static_cast<FileSystem*>(&host::realFileSystem()), static_cast<FileSystem*>(&memory)}) {
    SCOPED_TRACE(files == &memory ? "memory" : "disk");
    write(*files, "Messages.dat", "one\n", false, FileMode::Raw);
    write(*files, "MESSAGES.DAT", "two\n", false, FileMode::Text);  // replaces, keeps the name
    write(*files, "messages.dat", "three", true, FileMode::Raw);
    write(*files, "001.NDX", "x", true, FileMode::Raw);  // appending makes a missing file
    write(*files, ".HIDDEN", "h", false, FileMode::Raw);
    EXPECT_EQ(sortedFiles(*files), (std::vector<std::string>{"001.NDX", "Messages.dat"}));
    EXPECT_EQ(readAll(*files, "MESSAGES.DAT", FileMode::Raw), "two\r\nthree");
    EXPECT_EQ(readAll(*files, "MESSAGES.DAT", FileMode::Text), "two\nthree");
    EXPECT_EQ(readAll(*files, "NONE.DAT", FileMode::Raw), "<none>");
    EXPECT_EQ(readAll(*files, "SUB", FileMode::Raw), "<none>");
    host::OutFile out;
    EXPECT_FALSE(files->create("SUB", FileMode::Raw, out));
    EXPECT_TRUE(files->isDirectory("sub"));
    EXPECT_FALSE(files->isRegularFile("SUB"));
    EXPECT_TRUE(files->isRegularFile("001.ndx"));
    EXPECT_FALSE(files->isDirectory("001.NDX"));

    EXPECT_TRUE(files->replaceFile("001.NDX", "MESSAGES.DAT"));
    EXPECT_EQ(sortedFiles(*files), (std::vector<std::string>{"Messages.dat"}));
    EXPECT_EQ(readAll(*files, "messages.dat", FileMode::Raw), "x");
    EXPECT_FALSE(files->replaceFile("001.NDX", "MESSAGES.DAT"));
    EXPECT_TRUE(files->removeFile("MESSAGES.DAT"));
    EXPECT_FALSE(files->removeFile("MESSAGES.DAT"));
    EXPECT_FALSE(files->removeFile("SUB"));
    EXPECT_TRUE(files->removeFile(".HIDDEN"));
    EXPECT_TRUE(sortedFiles(*files).empty());
  }
}

// The room a packet writer fills in place, and the bytes it patches and takes back, land in
// memory as in a file.
TEST(FileSystem, ReservedRoomInMemoryIsStoredAsInAFile) {
  host::MemoryFileSystem memory;
  host::OutFile out;
  ASSERT_TRUE(memory.create("MESSAGES.DAT", FileMode::Raw, out));
  out.puts("head");
  unsigned char* room = out.reserve(10);
  ASSERT_NE(room, nullptr);
  std::copy_n("0123456789", 10, room);
  out.commit(6);  // four of the ten bytes were only room
  EXPECT_EQ(out.length(), 10u);
  EXPECT_EQ(out.reserve(1 << 20), nullptr);  // more than a file's buffer holds
  ASSERT_NE(out.reserve(8), nullptr);        // room left unused is not stored
  out.puts("tail");
  out.patch(0, "HE", 2);
  ASSERT_TRUE(out.close());
  EXPECT_EQ(memory.bytes("MESSAGES.DAT"), "HEad012345tail");
  host::OutFile text;
  ASSERT_TRUE(memory.create("CONTROL.DAT", FileMode::Text, text));
  EXPECT_EQ(text.reserve(4), nullptr);
  text.puts("a\nb\n");
  ASSERT_TRUE(text.close());
  EXPECT_EQ(memory.bytes("CONTROL.DAT"), "a\r\nb\r\n");
}

// A directory emptied and filled again, and files removed and made under other names, take
// the room of the old ones: nothing of an old file shows through, and a file being written
// stays in place while many others are made.
TEST(FileSystem, MemoryReusedAfterClearAndRemoveHoldsOnlyNewFiles) {
  host::MemoryFileSystem memory;
  host::OutFile messages;
  ASSERT_TRUE(memory.create("MESSAGES.DAT", FileMode::Raw, messages));
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 300; ++n) {
      std::string name = std::to_string(round * 1000 + n) + ".NDX";
      write(memory, name.c_str(), name.c_str(), false, FileMode::Raw);
      messages.puts("m");
    }
    for (int n = 0; n < 300; n += 2)
      ASSERT_TRUE(memory.removeFile((std::to_string(round * 1000 + n) + ".NDX").c_str()));
  }
  ASSERT_TRUE(messages.close());
  EXPECT_EQ(memory.bytes("MESSAGES.DAT"), std::string(600, 'm'));
  EXPECT_EQ(memory.listFiles().size(), 301u);
  EXPECT_EQ(memory.find("0.NDX"), nullptr);
  EXPECT_EQ(memory.bytes("1001.NDX"), "1001.NDX");

  memory.clear();
  EXPECT_TRUE(memory.listFiles().empty());
  EXPECT_EQ(memory.find("MESSAGES.DAT"), nullptr);
  write(memory, "new.dat", "x", true, FileMode::Raw);  // appending to a fresh, empty file
  write(memory, "1001.ndx", "y", true, FileMode::Raw);
  EXPECT_EQ(sortedFiles(memory), (std::vector<std::string>{"1001.ndx", "new.dat"}));
  EXPECT_EQ(memory.bytes("NEW.DAT"), "x");
  EXPECT_EQ(memory.bytes("1001.NDX"), "y");
  EXPECT_TRUE(memory.replaceFile("NEW.DAT", "OTHER.DAT"));
  EXPECT_EQ(sortedFiles(memory), (std::vector<std::string>{"1001.ndx", "OTHER.DAT"}));
  EXPECT_EQ(memory.bytes("OTHER.DAT"), "x");
}

}  // namespace
