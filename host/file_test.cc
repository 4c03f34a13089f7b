#include "host/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "host/file_system.h"
#include "host/process.h"
#include "testing/memory_file.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using host::FileMode;
using host::InFile;
using host::OutFile;
using host::realFileSystem;
using kit_testing::listDir;
using kit_testing::readFile;
using kit_testing::ScopedEnv;
using kit_testing::TempDir;
using kit_testing::writeFile;

std::string readAll(InFile& in) {
  std::string all;
  char chunk[7];  // small, so that reads cross the file buffer in odd places
  while (size_t n = in.read(chunk, sizeof chunk)) all.append(chunk, n);
  return all;
}

struct ReadCase {
  std::string bytes;
  std::string text;  // what text mode delivers
};

const ReadCase kReadCases[] = {
    {"a\r\nb\r\n", "a\nb\n"},
    {"a\r\r\rb\rc", "abc"},
    {"line\r\n\x1amore\r\n", "line\n"},
    {"\x1a", ""},
    {"x\x1a\x1ay", "x"},
    {"", ""},
    {std::string(70000, 'a') + "\r\n" + "\x1a" + std::string(70000, 'b'),
     std::string(70000, 'a') + "\n"},
    {std::string(65535, 'a') + "\r\n" + std::string(10, 'b'),
     std::string(65535, 'a') + "\n" + std::string(10, 'b')},
    // A 0x1A as the last byte of the first buffer's worth and as the first of the next, and a
    // line end as the last byte of the first.
    {std::string(65535, 'a') + "\x1a" + "b", std::string(65535, 'a')},
    {std::string(65534, 'a') + "\r\x1a" + "b", std::string(65534, 'a')},
    {std::string(65536, 'a') + "\x1a" + "b\r\n", std::string(65536, 'a')},
    {std::string(65534, 'a') + "\r\n" + "b\r\x1a", std::string(65534, 'a') + "\nb"},
};

TEST(InFile, TextAndRawModesFromFileAndMemory) {
  TempDir tmp;
  for (const auto& c : kReadCases) {
    writeFile(tmp / "IN.TXT", c.bytes);
    for (FileMode mode : {FileMode::Text, FileMode::Raw}) {
      const std::string& want = mode == FileMode::Text ? c.text : c.bytes;
      InFile file;
      ASSERT_TRUE(realFileSystem().openIn((tmp / "IN.TXT").c_str(), mode, file));
      EXPECT_EQ(readAll(file), want) << c.bytes.substr(0, 20);
      // The end is for good: 0x1A does not hide data that a later read would return.
      char extra;
      EXPECT_EQ(file.read(&extra, 1), 0u);
      kit_testing::MemoryBytes bytes(c.bytes);
      InFile memory;
      memory.open(bytes, mode);
      EXPECT_TRUE(memory.isOpen());
      EXPECT_EQ(readAll(memory), want) << c.bytes.substr(0, 20);
    }
  }
}

TEST(InFile, TextModeMatchesThePlainRuleOnRandomBytes) {
  // Bytes rich in CR, LF and the odd 0x1A, over several file buffers.
  std::string bytes;
  uint32_t seed = 12345;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 1103515245u + 12345u;
    unsigned r = (seed >> 16) % 64;
    bytes += r < 6 ? '\r' : r < 9 ? '\n' : static_cast<char>('a' + r % 26);
    if (i == 250000) bytes += '\x1a';
  }
  std::string want;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\r') want += c;
  }
  kit_testing::MemoryBytes memory(bytes);
  InFile in;
  in.open(memory, FileMode::Text);
  EXPECT_EQ(readAll(in), want);
}

TEST(InFile, TextLinesMatchThePlainRuleOnRandomBytes) {
  // Lines of every length up to past the piece size, CR bytes alone, in pairs and before LF,
  // NUL bytes, over several file buffers, so that pieces and CR LF pairs fall across buffer
  // edges.
  std::string bytes;
  uint32_t seed = 777;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  while (bytes.size() < 200000) {
    // Many lines near the 80-byte piece, half of them without stray CR bytes.
    unsigned length = next(3) == 0 ? 75 + next(10) : next(100);
    bool strays = next(2) == 0;
    for (unsigned i = 0; i < length; ++i) {
      unsigned stray = strays ? next(40) : 2;
      bytes += stray == 0 ? '\r' : stray == 1 ? '\0' : static_cast<char>('a' + next(26));
    }
    bytes += next(4) == 0 ? "\n" : "\r\n";
  }
  for (size_t max :
       {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{79}, size_t{80}, size_t{300}}) {
    std::vector<std::string> want;
    std::string piece;
    for (char c : bytes) {
      if (c == '\r') continue;
      piece += c;
      if (c == '\n' || piece.size() == max) want.push_back(std::move(piece)), piece.clear();
    }
    if (!piece.empty()) want.push_back(piece);
    kit_testing::MemoryBytes memory(bytes);
    InFile in;
    in.open(memory, FileMode::Text);
    std::vector<std::string> got;
    char buf[301];
    while (size_t n = in.readUntilNewline(buf, max)) got.emplace_back(buf, n);
    EXPECT_TRUE(got == want) << max;
    // The same pieces as NUL-ended text without the LF, up to the first NUL.
    in.open(memory, FileMode::Text);
    got.clear();
    for (long n; (n = in.readLineText(buf, max)) >= 0;) {
      ASSERT_EQ(buf[n], '\0');
      got.emplace_back(buf, static_cast<size_t>(n));
    }
    for (std::string& piece : want) {
      if (piece.back() == '\n') piece.pop_back();
      piece.resize(std::strlen(piece.c_str()));
    }
    EXPECT_TRUE(got == want) << max;
    // The same when the lines the buffer holds whole are taken in runs, each run followed by
    // a read of the line it stopped at.
    in.open(memory, FileMode::Text);
    got.clear();
    for (;;) {
      in.takeBufferedLines(max, [&](const unsigned char* text, size_t n) {
        got.emplace_back(reinterpret_cast<const char*>(text), n);
      });
      long n = in.readLineText(buf, max);
      if (n < 0) break;
      got.emplace_back(buf, static_cast<size_t>(n));
    }
    EXPECT_TRUE(got == want) << max;
  }
}

// As a DOS line read at the end of a file, a read that gives nothing leaves the caller's
// buffer as it was, also when the file ends in CR bytes that text mode drops.
TEST(InFile, ReadAtTheEndLeavesTheBufferAsItWas) {
  for (size_t crs : {1, 15, 16, 17, 40, 100}) {
    std::string bytes = "abc\r\n" + std::string(crs, '\r');
    for (size_t max : {size_t{79}, size_t{127}}) {
      kit_testing::MemoryBytes memory(bytes);
      InFile in;
      in.open(memory, FileMode::Text);
      char buf[128];
      ASSERT_EQ(in.readUntilNewline(buf, max), 4u);
      std::memcpy(buf, "kept", 5);
      EXPECT_EQ(in.readUntilNewline(buf, max), 0u);
      EXPECT_STREQ(buf, "kept") << crs << " " << max;
      in.open(memory, FileMode::Text);
      ASSERT_EQ(in.readLineText(buf, max), 3);
      std::memcpy(buf, "kept", 5);
      EXPECT_EQ(in.readLineText(buf, max), -1);
      EXPECT_STREQ(buf, "kept") << crs << " " << max;
    }
  }
}

// Every way of reading meets the end where a read fails, and only there is it a failure:
// the bytes before the bad spot come through, an input read to its end is not failed.
TEST(InFile, AFailedReadIsNoEndOfFile) {
  const std::string bytes = std::string(70000, 'a') + "\r\n" + std::string(70000, 'b') + "\r\n";
  using Way = std::function<std::string(InFile&)>;
  const std::pair<const char*, Way> ways[] = {
      {"read", readAll},
      {"lines",
       [](InFile& in) {
         std::string all;
         char line[100];
         for (long n; (n = in.readLineText(line, 80)) >= 0;) all.append(line, n);
         return all;
       }},
      {"peek",
       [](InFile& in) {
         std::string all;
         size_t n;
         for (const unsigned char* p; (p = in.peek(n)), n > 0; in.advance(n))
           all.append(reinterpret_cast<const char*>(p), n);
         return all;
       }},
      {"skip", [](InFile& in) { return std::string(in.skip(1 << 20), 'x'); }},
  };
  for (uint64_t bad : {uint64_t{0}, uint64_t{1000}, uint64_t{65536}, uint64_t{100000}}) {
    for (const auto& [name, way] : ways) {
      for (FileMode mode : {FileMode::Raw, FileMode::Text}) {
        if (mode == FileMode::Text && std::string(name) == "peek") continue;
        SCOPED_TRACE(std::string(name) + " failing at " + std::to_string(bad));
        kit_testing::MemoryBytes failing(bytes);
        failing.failReadsFrom(bad);
        // Declared before the file, which closes whichever bytes it last opened as it goes.
        kit_testing::MemoryBytes before(std::string_view(bytes).substr(0, bad));
        InFile in;
        in.open(failing, mode);
        std::string got = way(in);
        EXPECT_TRUE(in.failed());
        in.open(before, mode);
        EXPECT_EQ(got, way(in));
        EXPECT_FALSE(in.failed());
        in.close();  // before the bytes it reads go
      }
    }
  }
  kit_testing::MemoryBytes failing(bytes);
  failing.failReadsFrom(10);
  kit_testing::MemoryBytes flaky(bytes);
  InFile in;
  in.open(failing, FileMode::Raw);
  char ahead[20];
  EXPECT_EQ(in.readAt(5, ahead, sizeof ahead), 5u);
  EXPECT_TRUE(in.failed());
  // A look ahead that failed stays a failure when the reads then meet the end.
  flaky.failReadsFrom(100);
  in.open(flaky, FileMode::Raw);
  EXPECT_EQ(in.readAt(200, ahead, sizeof ahead), 0u);
  flaky.failReadsFrom(UINT64_MAX);
  EXPECT_EQ(readAll(in), bytes);
  EXPECT_TRUE(in.failed());
  in.close();
}

TEST(InFile, ReadUntilNewlineSplitsLongLines) {
  const std::string bytes = "abcdef\r\nxy\n\nlast";
  struct Case {
    FileMode mode;
    size_t max;
    std::vector<std::string> pieces;
  } cases[] = {
      {FileMode::Raw, 80, {"abcdef\r\n", "xy\n", "\n", "last"}},
      {FileMode::Text, 80, {"abcdef\n", "xy\n", "\n", "last"}},
      {FileMode::Text, 4, {"abcd", "ef\n", "xy\n", "\n", "last"}},
      {FileMode::Raw, 7, {"abcdef\r", "\n", "xy\n", "\n", "last"}},
      {FileMode::Raw,
       1,
       {"a", "b", "c", "d", "e", "f", "\r", "\n", "x", "y", "\n", "\n", "l", "a", "s", "t"}},
  };
  for (const auto& c : cases) {
    kit_testing::MemoryBytes memory(bytes);
    InFile in;
    in.open(memory, c.mode);
    std::vector<std::string> got;
    char buf[81];
    while (size_t n = in.readUntilNewline(buf, c.max)) got.emplace_back(buf, n);
    EXPECT_EQ(got, c.pieces) << c.max;
  }
}

TEST(InFile, SkipCountsTextModeBytes) {
  const std::string bytes =
      "a\r\nbcd\x1a"
      "efg";
  kit_testing::MemoryBytes memory(bytes);
  InFile in;
  in.open(memory, FileMode::Text);
  EXPECT_EQ(in.skip(3), 3u);  // "a\nb"
  char buf[10];
  EXPECT_EQ(in.read(buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(buf, 2), "cd");
  EXPECT_EQ(in.skip(5), 0u);
}

TEST(InFile, ReadsOnlyRegularFiles) {
  TempDir tmp;
  InFile in;
  EXPECT_FALSE(realFileSystem().openIn(tmp.path.c_str(), FileMode::Raw, in));
  EXPECT_FALSE(in.isOpen());
  EXPECT_FALSE(realFileSystem().openIn((tmp / "MISSING.DAT").c_str(), FileMode::Raw, in));
  // A FIFO is refused at once, not waited on for a writer; a device is no file either.
  ASSERT_EQ(::mkfifo((tmp / "CONTROL.DAT").c_str(), 0600), 0);
  EXPECT_FALSE(realFileSystem().openIn((tmp / "CONTROL.DAT").c_str(), FileMode::Text, in));
  EXPECT_FALSE(realFileSystem().openIn("/dev/zero", FileMode::Raw, in));
  // A link to a regular file is read.
  writeFile(tmp / "REAL.DAT", "bytes");
  ASSERT_EQ(::symlink((tmp / "REAL.DAT").c_str(), (tmp / "LINK.DAT").c_str()), 0);
  ASSERT_TRUE(realFileSystem().openIn((tmp / "LINK.DAT").c_str(), FileMode::Raw, in));
  EXPECT_EQ(readAll(in), "bytes");
}

TEST(InFile, OpensAnotherCaseThroughDrive) {
  TempDir tmp;
  writeFile(tmp / "control.dat", "board\r\n");
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  InFile in;
  ASSERT_TRUE(realFileSystem().openIn("Q:\\CONTROL.DAT", FileMode::Text, in));
  EXPECT_EQ(readAll(in), "board\n");
}

TEST(OutFile, TextModeStoresCrLfAndCountsIt) {
  TempDir tmp;
  // A long text crosses the file buffer with a LF right at its edge.
  std::string big = std::string(65535, 'x') + "\n" + std::string(100, 'y') + "\n";
  std::string bigStored = std::string(65535, 'x') + "\r\n" + std::string(100, 'y') + "\r\n";
  struct Case {
    FileMode mode;
    std::string written;
    std::string stored;
  } cases[] = {
      {FileMode::Text, "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
      {FileMode::Text, "a\r\n", "a\r\r\n"},
      {FileMode::Raw, "a\nb\r\n\x1a", "a\nb\r\n\x1a"},
      {FileMode::Text, big, bigStored},
      {FileMode::Raw, big, big},
  };
  for (const auto& c : cases) {
    OutFile file;
    ASSERT_TRUE(realFileSystem().create((tmp / "OUT.TXT").c_str(), c.mode, file));
    file.write(c.written.data(), c.written.size());
    EXPECT_EQ(file.length(), c.stored.size());
    EXPECT_TRUE(file.close());
    EXPECT_EQ(readFile(tmp / "OUT.TXT"), c.stored);

    // Appended behind what the bytes held.
    std::string memory = "kept:";
    kit_testing::MemoryBytes bytes(&memory);
    OutFile out;
    out.open(bytes, c.mode, true);
    out.puts("");
    out.write(c.written.data(), c.written.size());
    EXPECT_EQ(out.length(), c.stored.size());
    EXPECT_TRUE(out.close());
    EXPECT_EQ(memory, "kept:" + c.stored);
  }
}

// The file's buffer takes lines in windows and blocks of bytes; the rule a byte at a time
// serves as the reference. Runs of line ends, lines longer than a window and pieces of every
// size cross the buffer's edge in many places.
TEST(OutFile, MarkedLinesStoreAsThePlainRuleHasThem) {
  TempDir tmp;
  std::string data;
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  while (data.size() < 300000) {
    unsigned kind = next() % 8;
    size_t length = kind == 0 ? next() % 200 : kind == 1 ? 0 : next() % 70;
    data.append(length, static_cast<char>('a' + next() % 26));
    data += kind == 2 ? '\n' : '\xE3';
  }
  for (FileMode mode : {FileMode::Text, FileMode::Raw}) {
    std::string expected;
    for (char c : data) {
      if (c != '\n' && c != '\xE3') {
        expected += c;
        continue;
      }
      if (mode == FileMode::Text) expected += '\r';
      expected += '\n';
    }
    OutFile file;
    ASSERT_TRUE(realFileSystem().create((tmp / "OUT.TXT").c_str(), mode, file));
    for (size_t at = 0; at < data.size();) {
      size_t n = std::min<size_t>(data.size() - at, next() % 3 == 0 ? next() % 20 : next() % 3000);
      file.writeLines(data.data() + at, n, 0xE3);
      at += n;
    }
    EXPECT_EQ(file.length(), expected.size());
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(readFile(tmp / "OUT.TXT") == expected) << (mode == FileMode::Text ? "text" : "raw");
  }
}

// Bytes that take no write, as a full disk does.
struct FullBytes final : host::FileBytes {
  size_t readAt(uint64_t, void*, size_t) override { return 0; }
  bool writeAt(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return true; }
  uint64_t length() const override { return 0; }
};

TEST(OutFile, FailedWriteIsReported) {
  FullBytes full;
  OutFile small;
  small.open(full, FileMode::Raw, false);
  small.puts("buffered");
  EXPECT_FALSE(small.close());
  EXPECT_FALSE(small.ok());

  OutFile big;
  big.open(full, FileMode::Text, false);
  std::string block(100000, '\n');
  big.write(block.data(), block.size());
  EXPECT_FALSE(big.ok());
  big.puts("dropped");
  EXPECT_FALSE(big.close());
}

TEST(OutFile, WritePastFileSizeLimitFailsWithoutEndingTheProcess) {
  TempDir tmp;
  std::string path = tmp / "BIG.DAT";
  for (bool ahead : {false, true}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      struct rlimit limit = {1000, 1000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      host::ignoreFileSizeSignal();
      OutFile out;
      if (!realFileSystem().create(path.c_str(), FileMode::Raw, out)) ::_exit(2);
      if (ahead) out.growAhead();
      std::string block(5000, 'x');
      out.write(block.data(), block.size());
      ::_exit(out.close() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ahead;
  }
}

// Space reserved ahead of the writes is given back at the close: the file holds its bytes
// and takes no more room than they need.
TEST(OutFile, GrowingAheadKeepsTheBytesAndGivesBackTheRest) {
  TempDir tmp;
  std::string path = tmp / "MESSAGES.DAT";
  std::string bytes;
  for (size_t i = 0; bytes.size() < 10 * 1024 * 1024 + 123; ++i) bytes += std::to_string(i);
  OutFile out;
  ASSERT_TRUE(realFileSystem().create(path.c_str(), FileMode::Raw, out));
  out.growAhead();
  for (size_t at = 0; at < bytes.size(); at += 70000)
    out.write(bytes.data() + at, std::min<size_t>(70000, bytes.size() - at));
  struct stat st;
  // While open, the file holds the room reserved ahead in steps of 8 MiB (where the file
  // system reserves at all): two steps for 10 MiB.
  int probe = ::open((tmp / "PROBE").c_str(), O_WRONLY | O_CREAT, 0666);
  bool reserves = probe >= 0 && ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
  if (probe >= 0) ::close(probe);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  if (reserves) {
    EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, 16u << 20);
  }
  ASSERT_TRUE(out.close());
  EXPECT_TRUE(readFile(path) == bytes);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, bytes.size() + 1024 * 1024);
}

// A header filled in later and a tail taken back, in bytes still buffered and in bytes
// already written (the buffer holds 64 KiB), in a file and in memory alike.
TEST(OutFile, PatchesAndTruncatesStoredBytes) {
  TempDir tmp;
  std::string path = tmp / "MESSAGES.DAT";
  std::string memory = "old";  // a file made anew holds nothing of it
  kit_testing::MemoryBytes bytes(&memory);
  for (bool inMemory : {false, true}) {
    OutFile out;
    if (inMemory)
      out.open(bytes, FileMode::Raw, false);
    else
      ASSERT_TRUE(realFileSystem().create(path.c_str(), FileMode::Raw, out));
    out.growAhead();
    std::string want(200000, 'a');
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>('a' + i % 26);
    out.write(want.data(), want.size());
    // Written, buffered, and across the edge between them.
    for (size_t at : {size_t{10}, size_t{199990}, size_t{196600}}) {
      out.patch(at, "0123456789", 10);
      want.replace(at, 10, "0123456789");
    }
    out.truncate(199995);  // within the buffer
    out.truncate(250000);  // not below the length: nothing
    out.puts("XY");
    want = want.substr(0, 199995) + "XY";
    EXPECT_EQ(out.length(), want.size());
    out.truncate(100000);  // into what was written
    out.puts("tail");
    out.patch(99999, "!", 1);
    want = want.substr(0, 99999) + "!tail";
    EXPECT_EQ(out.length(), want.size());
    EXPECT_TRUE(out.close());
    EXPECT_TRUE((inMemory ? memory : readFile(path)) == want) << inMemory;
  }
  for (bool inMemory : {false, true}) {
    OutFile past;
    if (inMemory)
      past.open(bytes, FileMode::Raw, false);
    else
      ASSERT_TRUE(realFileSystem().create(path.c_str(), FileMode::Raw, past));
    past.puts("ab");
    past.patch(1, "bc", 2);
    EXPECT_FALSE(past.ok()) << inMemory;
    // An appended file's offsets are not the file's: written bytes cannot be changed.
    host::FileKey made = past.key();
    past.close();
    OutFile appended;
    if (inMemory)
      appended.open(bytes, FileMode::Raw, true);
    else
      ASSERT_TRUE(realFileSystem().append(path.c_str(), FileMode::Raw, made, appended));
    std::string block(100000, 'z');
    appended.write(block.data(), block.size());
    appended.truncate(10);
    EXPECT_FALSE(appended.close()) << inMemory;
  }
}

TEST(OutFile, CreateReplacesNameInAnotherCase) {
  TempDir tmp;
  writeFile(tmp / "board.qwk", "old contents");
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  OutFile out;
  ASSERT_TRUE(realFileSystem().create("Q:\\BOARD.QWK", FileMode::Raw, out));
  out.puts("new");
  EXPECT_TRUE(out.close());
  EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{"board.qwk"});
  EXPECT_EQ(readFile(tmp / "board.qwk"), "new");
  // A name that exists in no case is created as spelled.
  ASSERT_TRUE(realFileSystem().create("Q:\\NEW.REP", FileMode::Raw, out));
  EXPECT_TRUE(out.close());
  EXPECT_EQ(listDir(tmp.path), (std::vector<std::string>{"NEW.REP", "board.qwk"}));
}

// A file made anew is a new inode whatever stood at the name; one made only when new finds
// the name taken; appending goes only to a regular file.
TEST(OutFile, CreateMakesANewFileAndNeverWritesThroughWhatStoodThere) {
  TempDir tmp;
  writeFile(tmp / "elsewhere", "someone's");
  ASSERT_EQ(::link((tmp / "elsewhere").c_str(), (tmp / "HARD.DAT").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "SOFT.DAT").c_str()), 0);
  ASSERT_EQ(::mkfifo((tmp / "FIFO.DAT").c_str(), 0600), 0);
  OutFile out;
  for (const char* name : {"HARD.DAT", "SOFT.DAT", "FIFO.DAT"}) {
    ASSERT_TRUE(realFileSystem().create((tmp / name).c_str(), FileMode::Raw, out)) << name;
    out.puts("new");
    EXPECT_TRUE(out.close());
    EXPECT_EQ(readFile(tmp / name), "new") << name;
  }
  EXPECT_EQ(readFile(tmp / "elsewhere"), "someone's");
  struct stat st;
  ASSERT_EQ(::lstat((tmp / "FIFO.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_FALSE(realFileSystem().create(tmp.path.c_str(), FileMode::Raw, out));

  EXPECT_FALSE(realFileSystem().createNew((tmp / "HARD.DAT").c_str(), FileMode::Raw, out));
  ASSERT_EQ(::symlink((tmp / "nowhere").c_str(), (tmp / "DANGLING.DAT").c_str()), 0);
  EXPECT_FALSE(realFileSystem().createNew((tmp / "DANGLING.DAT").c_str(), FileMode::Raw, out));
  EXPECT_FALSE(kit_testing::pathExists(tmp / "nowhere"));
  ASSERT_TRUE(realFileSystem().createNew((tmp / "FRESH.DAT").c_str(), FileMode::Raw, out));
  EXPECT_TRUE(out.close());

  // A device (the null device's numbers) is removed as any other entry, never written.
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod((tmp / "NULL.DAT").c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
    ASSERT_TRUE(realFileSystem().create((tmp / "NULL.DAT").c_str(), FileMode::Raw, out));
    out.puts("kept");
    EXPECT_TRUE(out.close());
    EXPECT_EQ(readFile(tmp / "NULL.DAT"), "kept");
  }
}

// An append goes to the file it names by key, as it was created, and to nothing else that
// stands at the name later: not to a hard or symbolic link put there, nor a FIFO, nor a
// missing file, which it does not make.
TEST(OutFile, AppendGoesOnlyToTheFileThatWasMade) {
  TempDir tmp;
  ScopedEnv q("DOSDRIVE_Q", tmp.path.c_str());
  writeFile(tmp / "001.ndx", "old");
  OutFile out;
  ASSERT_TRUE(realFileSystem().create("Q:\\001.NDX", FileMode::Raw, out));
  const host::FileKey made = out.key();
  out.puts("made");
  EXPECT_TRUE(out.close());
  ASSERT_TRUE(realFileSystem().append("Q:\\001.NDX", FileMode::Text, made, out));
  out.puts("+\n");
  EXPECT_TRUE(out.close());
  EXPECT_EQ(readFile(tmp / "001.ndx"), "made+\r\n");

  writeFile(tmp / "elsewhere", "someone's");
  const std::string at = tmp / "001.ndx";
  auto hardLink = [&] { return ::link((tmp / "elsewhere").c_str(), at.c_str()) == 0; };
  auto softLink = [&] { return ::symlink((tmp / "elsewhere").c_str(), at.c_str()) == 0; };
  auto fifo = [&] { return ::mkfifo(at.c_str(), 0600) == 0; };
  for (const std::function<bool()>& plant :
       std::vector<std::function<bool()>>{hardLink, softLink, fifo, [] { return true; }}) {
    ::unlink(at.c_str());
    ASSERT_TRUE(plant());
    EXPECT_FALSE(realFileSystem().append("Q:\\001.NDX", FileMode::Raw, made, out));
    EXPECT_FALSE(out.isOpen());
  }
  EXPECT_EQ(readFile(tmp / "elsewhere"), "someone's");
  EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{"elsewhere"});
}

TEST(OutFile, CannotCreateInMissingDirectory) {
  TempDir tmp;
  OutFile out;
  EXPECT_FALSE(realFileSystem().create((tmp / "NO/OUT.TXT").c_str(), FileMode::Raw, out));
  EXPECT_FALSE(out.isOpen());
}

}  // namespace
