#include "testing/memory_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/fs.h"
#include "host/path.h"
#include "testing/captured_screen.h"
#include "testing/off_the_disk.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using host::FileMode;
using host::FileSystem;

// A directory made on the disk at a DOS-form path, its last part looked up as a run looks it up.
bool makeDiskDir(const char* dosPath) {
  return kit_testing::makeDirectory(host::hostPath(dosPath)) == 0;
}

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

// Writes `text` to a file made anew, or appended to the file `made` names; gives the file's
// key.
host::FileKey write(FileSystem& files, const char* name, const char* text, FileMode mode,
                    const host::FileKey* made = nullptr) {
  host::OutFile out;
  bool opened =
      made != nullptr ? files.append(name, mode, *made, out) : files.create(name, mode, out);
  EXPECT_TRUE(opened) << name;
  out.puts(text);
  host::FileKey key = out.key();
  EXPECT_TRUE(out.close()) << name;
  return key;
}

// What a run does with its files, on the disk and in memory: the two agree on every outcome,
// names in another letter case included.
TEST(FileSystem, MemoryDoesWhatTheDiskDoes) {
  kit_testing::TempDir tmp;
  kit_testing::ScopedCwd inTmp(tmp.path);
  ASSERT_EQ(kit_testing::makeDirectory("SUB"), 0);
  kit_testing::MemoryFileSystem memory;
  memory.putDirectory("SUB");
  for (FileSystem* files :
       {static_cast<FileSystem*>(&host::realFileSystem()), static_cast<FileSystem*>(&memory)}) {
    SCOPED_TRACE(files == &memory ? "memory" : "disk");
    std::optional<kit_testing::ExpectOffTheDisk> offTheDisk;
    if (files == &memory) offTheDisk.emplace("the memory file system");
    write(*files, "Messages.dat", "one\n", FileMode::Raw);
    // Replaces, keeps the name.
    const host::FileKey made = write(*files, "MESSAGES.DAT", "two\n", FileMode::Text);
    write(*files, "messages.dat", "three", FileMode::Raw, &made);
    host::OutFile none;
    EXPECT_FALSE(files->append("001.NDX", FileMode::Raw, made, none));  // makes no file
    write(*files, "001.NDX", "x", FileMode::Raw);
    write(*files, ".HIDDEN", "h", FileMode::Raw);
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

    // One file under two spellings, whether or not it stands there yet.
    write(*files, "SUB\\Reply.rep", "r", FileMode::Raw);
    EXPECT_TRUE(files->sameFile("SUB\\REPLY.REP", "sub/reply.rep"));
    EXPECT_TRUE(files->sameFile("sub\\NEW.PCB", "SUB\\new.pcb"));
    EXPECT_FALSE(files->sameFile("SUB\\REPLY.REP", "SUB\\REPLY.PCB"));
    EXPECT_FALSE(files->sameFile("REPLY.REP", "SUB\\REPLY.REP"));
    EXPECT_TRUE(files->removeFile("SUB\\REPLY.REP"));
    // A file where WORK would go: the reason comes with the result.
    write(*files, "WORK", "mine", FileMode::Raw);
    host::DirLock lock;
    EXPECT_EQ(files->lockAndEnter("WORK", lock), host::DirLock::kFailed);
    EXPECT_EQ(lock.failure, ENOTDIR);
    EXPECT_TRUE(files->removeFile("WORK"));
  }
}

// Makes APPENDED.DAT and opens it again to append to.
bool appendToNew(FileSystem& f, host::OutFile& out) {
  if (!f.create("APPENDED.DAT", FileMode::Raw, out)) return false;
  out.puts("made");
  const host::FileKey made = out.key();
  return out.close() && f.append("APPENDED.DAT", FileMode::Raw, made, out);
}

// Each operation that the disk refuses, the memory refuses, and each it allows the memory
// allows: run in turn on both, from the same start (a file, an appended file, a directory
// with a file of its own), every outcome is compared.
TEST(FileSystem, MemoryRefusesWhatTheDiskRefuses) {
  kit_testing::TempDir tmp;
  kit_testing::ScopedCwd inTmp(tmp.path);
  kit_testing::MemoryFileSystem memory;
  using Step = bool (*)(FileSystem&);
  struct Case {
    const char* what;
    Step step;
    bool allowed;
  } cases[] = {
      {"read a missing file",
       [](FileSystem& f) {
         host::InFile in;
         return f.openIn("NONE.DAT", FileMode::Raw, in);
       },
       false},
      {"read a directory",
       [](FileSystem& f) {
         host::InFile in;
         return f.openIn("SUB", FileMode::Raw, in);
       },
       false},
      {"create over a directory",
       [](FileSystem& f) {
         host::OutFile out;
         return f.create("sub", FileMode::Raw, out);
       },
       false},
      {"append to a directory",
       [](FileSystem& f) {
         host::OutFile out;
         return f.append("SUB", FileMode::Raw, host::FileKey{}, out);
       },
       false},
      {"create in a missing directory",
       [](FileSystem& f) {
         host::OutFile out;
         return f.create("NO/X.DAT", FileMode::Raw, out);
       },
       false},
      {"create in a directory",
       [](FileSystem& f) {
         host::OutFile out;
         return f.create("Sub/NEW.DAT", FileMode::Raw, out) && out.close();
       },
       true},
      {"create anew where a file is",
       [](FileSystem& f) {
         host::OutFile out;
         return f.createNew("file.dat", FileMode::Raw, out);
       },
       false},
      {"create anew where none is",
       [](FileSystem& f) {
         host::OutFile out;
         return f.createNew("FRESH.DAT", FileMode::Raw, out) && out.close();
       },
       true},
      {"patch written bytes of an appended file",
       [](FileSystem& f) {
         host::OutFile out;
         if (!appendToNew(f, out)) return false;
         std::string block(100000, 'z');
         out.write(block.data(), block.size());
         out.patch(0, "P", 1);
         return out.close();
       },
       false},
      {"truncate written bytes of an appended file",
       [](FileSystem& f) {
         host::OutFile out;
         if (!appendToNew(f, out)) return false;
         std::string block(100000, 'z');
         out.write(block.data(), block.size());
         out.truncate(1);
         return out.close();
       },
       false},
      {"patch bytes past those stored",
       [](FileSystem& f) {
         host::OutFile out;
         if (!f.create("PATCHED.DAT", FileMode::Raw, out)) return false;
         out.puts("ab");
         out.patch(1, "bc", 2);
         return out.close();
       },
       false},
      {"remove a directory as a file", [](FileSystem& f) { return f.removeFile("SUB"); }, false},
      {"remove a missing file", [](FileSystem& f) { return f.removeFile("NONE.DAT"); }, false},
      {"rename a missing file", [](FileSystem& f) { return f.replaceFile("NONE.DAT", "FILE.DAT"); },
       false},
      {"rename over a directory", [](FileSystem& f) { return f.replaceFile("FILE.DAT", "SUB"); },
       false},
      {"rename into a missing directory",
       [](FileSystem& f) { return f.replaceFile("FILE.DAT", "NO/FILE.DAT"); }, false},
      {"rename into a directory",
       [](FileSystem& f) { return f.replaceFile("FILE.DAT", "SUB/FILE.DAT"); }, true},
      {"a file in a directory is no file of the current one",
       [](FileSystem& f) { return f.isRegularFile("IN.DAT"); }, false},
      {"a file in a directory is found by its path",
       [](FileSystem& f) { return f.isRegularFile("sub\\in.dat"); }, true},
  };
  for (const Case& c : cases) {
    kit_testing::TempDir disk;
    kit_testing::ScopedCwd inDisk(disk.path);
    kit_testing::writeFile("FILE.DAT", "file");
    kit_testing::makeDirs("SUB");
    kit_testing::writeFile("SUB/IN.DAT", "in");
    memory.clear();
    memory.put("FILE.DAT", "file");
    memory.put("SUB/IN.DAT", "in");
    EXPECT_EQ(c.step(host::realFileSystem()), c.allowed) << "disk: " << c.what;
    {
      const kit_testing::ExpectOffTheDisk offTheDisk(std::string("memory: ") + c.what);
      EXPECT_EQ(c.step(memory), c.allowed) << "memory: " << c.what;
    }
    // What each left behind is the same.
    EXPECT_EQ(sortedFiles(memory), sortedFiles(host::realFileSystem())) << c.what;
    EXPECT_EQ(memory.find("FILE.DAT") ? memory.bytes("FILE.DAT") : "<missing FILE.DAT>",
              kit_testing::readFile("FILE.DAT"))
        << c.what;
  }
}

// The k-th write fails as on a full disk: the file reports it at its close, holds what was
// written before, and every other file keeps its bytes.
TEST(FileSystem, MemoryFailsTheWriteItIsToldTo) {
  const kit_testing::ExpectOffTheDisk offTheDisk("the memory file system");
  kit_testing::MemoryFileSystem memory;
  memory.put("EARLIER.QWK", "earlier");
  std::string block(100000, 'x');  // more than a file's buffer: two writes
  for (uint64_t k : {0, 1, 2, 3}) {
    memory.failWrite(k);
    host::OutFile first, second;
    ASSERT_TRUE(memory.create("FIRST.DAT", FileMode::Raw, first));
    first.write(block.data(), block.size());
    bool firstOk = first.close();
    ASSERT_TRUE(memory.create("SECOND.DAT", FileMode::Text, second));
    second.puts("line\n");
    bool secondOk = second.close();
    EXPECT_EQ(memory.writes(), k == 1 ? 2u : 3u) << k;  // a failed file writes no more
    EXPECT_EQ(firstOk, k != 1 && k != 2) << k;
    EXPECT_EQ(secondOk, k != 3) << k;
    EXPECT_EQ(memory.bytes("FIRST.DAT").size(), k == 1 ? 0u : k == 2 ? 65536u : block.size()) << k;
    EXPECT_EQ(memory.bytes("SECOND.DAT"), k == 3 ? "" : "line\r\n") << k;
    EXPECT_EQ(memory.bytes("EARLIER.QWK"), "earlier");
  }
}

// Directories as a run meets them: made, entered, listed, left and removed, with names in
// another letter case, on the disk and in memory alike.
TEST(FileSystem, MemoryDirectoriesAreTheDisks) {
  kit_testing::TempDir tmp;
  kit_testing::ScopedCwd inTmp(tmp.path);
  kit_testing::MemoryFileSystem memory;
  memory.put("START.CAP", "capture");
  kit_testing::writeFile("START.CAP", "capture");
  EXPECT_TRUE(memory.makeDir("WORK"));
  EXPECT_TRUE(makeDiskDir("WORK"));
  EXPECT_FALSE(memory.makeDir("work"));
  EXPECT_FALSE(makeDiskDir("work"));
  EXPECT_FALSE(memory.makeDir("NO\\WORK"));
  EXPECT_FALSE(makeDiskDir("NO\\WORK"));
  const kit_testing::ExpectOffTheDisk offTheDisk("the memory file system");
  ASSERT_TRUE(memory.changeDir("Work"));
  EXPECT_FALSE(memory.changeDir("START.CAP"));
  write(memory, "MESSAGES.DAT", "m", FileMode::Raw);
  write(memory, "..\\OUTSIDE.DAT", "o", FileMode::Raw);
  EXPECT_EQ(sortedFiles(memory), std::vector<std::string>{"MESSAGES.DAT"});
  EXPECT_EQ(readAll(memory, "..\\START.CAP", FileMode::Raw), "capture");
  EXPECT_FALSE(memory.removeDir("..\\WORK"));  // not empty
  EXPECT_TRUE(memory.removeFile("MESSAGES.DAT"));
  ASSERT_TRUE(memory.changeDir("\\"));
  EXPECT_EQ(sortedFiles(memory), (std::vector<std::string>{"OUTSIDE.DAT", "START.CAP"}));
  EXPECT_TRUE(memory.isDirectory("work"));
  EXPECT_TRUE(memory.removeDir("WORK"));
  EXPECT_FALSE(memory.removeDir("WORK"));
  EXPECT_FALSE(memory.isDirectory("WORK"));
  EXPECT_FALSE(memory.removeDir("START.CAP"));
  // Drives and the top are always there; a path from them names the same file from anywhere.
  memory.put("C:\\MAIL\\MYBOARD.CAP", "on c");
  ASSERT_TRUE(memory.changeDir("c:\\mail"));
  EXPECT_EQ(memory.bytes("MYBOARD.CAP"), "on c");
  EXPECT_EQ(memory.bytes("/START.CAP"), "capture");
  EXPECT_TRUE(memory.isDirectory("D:"));
}

// The room a packet writer fills in place, and the bytes it patches and takes back, land in
// memory as in a file.
TEST(FileSystem, ReservedRoomInMemoryIsStoredAsInAFile) {
  const kit_testing::ExpectOffTheDisk offTheDisk("the memory file system");
  kit_testing::MemoryFileSystem memory;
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
  const kit_testing::ExpectOffTheDisk offTheDisk("the memory file system");
  kit_testing::MemoryFileSystem memory;
  host::OutFile messages;
  ASSERT_TRUE(memory.create("MESSAGES.DAT", FileMode::Raw, messages));
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 300; ++n) {
      std::string name = std::to_string(round * 1000 + n) + ".NDX";
      write(memory, name.c_str(), name.c_str(), FileMode::Raw);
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
  write(memory, "new.dat", "x", FileMode::Raw);  // a fresh, empty file
  write(memory, "1001.ndx", "y", FileMode::Raw);
  EXPECT_EQ(sortedFiles(memory), (std::vector<std::string>{"1001.ndx", "new.dat"}));
  EXPECT_EQ(memory.bytes("NEW.DAT"), "x");
  EXPECT_EQ(memory.bytes("1001.NDX"), "y");
  EXPECT_TRUE(memory.replaceFile("NEW.DAT", "OTHER.DAT"));
  EXPECT_EQ(sortedFiles(memory), (std::vector<std::string>{"1001.ndx", "OTHER.DAT"}));
  EXPECT_EQ(memory.bytes("OTHER.DAT"), "x");
}

}  // namespace

namespace {

// The three kinds of disk the memory stands for, as the run meets them at WORK: a disk that
// keeps case has room for WORK beside `work`; one that ignores it answers to WORK with the
// `work` it lists; one that keeps no spelling lists every name in lower case, WORK too.
TEST(FileSystem, MemoryDisksTreatLetterCaseAsTheirKinds) {
  const kit_testing::ExpectOffTheDisk offTheDisk("the memory file system");
  using kit_testing::LetterCase;
  host::DirLock lock;
  {
    kit_testing::MemoryFileSystem kept(LetterCase::kKept);
    kept.put("/START/work/letter.txt", "mine");
    ASSERT_TRUE(kept.changeDir("/start"));
    ASSERT_EQ(kept.lockAndEnter("WORK", lock), host::DirLock::kEntered);
    EXPECT_EQ(kept.currentDir(), "/START/WORK");
    EXPECT_EQ(sortedFiles(kept), std::vector<std::string>{});
    ASSERT_TRUE(kept.changeToHostDir("/START"));
    EXPECT_EQ(kept.bytes("WORK\\LETTER.TXT"), "");
    EXPECT_EQ(kept.bytes("Work\\LETTER.TXT"), "");  // WORK is the first spelling in byte order
    EXPECT_EQ(kept.bytes("work\\LETTER.TXT"), "mine");
    EXPECT_TRUE(kept.removeHostDir("WORK"));
    EXPECT_FALSE(kept.removeHostDir("WORK"));
    EXPECT_EQ(kept.bytes("WORK\\LETTER.TXT"), "mine");
  }
  {
    kit_testing::MemoryFileSystem ignored(LetterCase::kIgnored);
    ignored.put("/START/Work/letter.txt", "mine");
    ASSERT_TRUE(ignored.changeDir("/START"));
    EXPECT_EQ(ignored.lockAndEnter("WORK", lock), host::DirLock::kTaken);
    EXPECT_EQ(lock.taken, "Work");
    EXPECT_EQ(ignored.currentDir(), "/START");
    EXPECT_FALSE(ignored.removeHostDir("WORK"));
    EXPECT_EQ(ignored.bytes("work\\letter.txt"), "mine");
  }
  {
    kit_testing::MemoryFileSystem notStored(LetterCase::kNotStored);
    notStored.putDirectory("/START");
    ASSERT_TRUE(notStored.changeDir("/START"));
    ASSERT_EQ(notStored.lockAndEnter("WORK", lock), host::DirLock::kEntered);
    EXPECT_EQ(notStored.currentDir(), "/start/work");
    write(notStored, "MESSAGES.DAT", "m", FileMode::Raw);
    EXPECT_EQ(sortedFiles(notStored), std::vector<std::string>{"messages.dat"});
    ASSERT_TRUE(notStored.changeToHostDir("/start"));
    EXPECT_EQ(notStored.lockAndEnter("WORK", lock), host::DirLock::kTaken);
    EXPECT_EQ(lock.taken, "work");
  }
}

}  // namespace
