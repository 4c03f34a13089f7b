#include "host/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host/file.h"
#include "testing/memory_file.h"

namespace {

using host::FileMode;
using host::InFile;
using host::ReadAheadBytes;
using kit_testing::MemoryBytes;

constexpr size_t kBlock = ReadAheadBytes::kBlockSize;

// Gives at most `most` bytes a read, as a disk may: the rest is asked for again.
struct ShortBytes final : host::FileBytes {
  MemoryBytes& under;
  size_t most;
  ShortBytes(MemoryBytes& bytes, size_t n) : under(bytes), most(n) {}
  size_t readAt(uint64_t offset, void* buf, size_t n) override {
    return under.readAt(offset, buf, std::min(n, most));
  }
  bool writeAt(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return false; }
  uint64_t length() const override { return under.length(); }
};

// Lines of every length up to 90, and at each of `at` a CR LF pair whose LF is that byte.
std::string lines(size_t size, std::initializer_list<size_t> at) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) {
    for (size_t end : at)
      if (text.size() < end && text.size() + 100 > end) text.resize(end - 1, 'x');
    text.append(i % 91, static_cast<char>('a' + i % 26));
    text += "\r\n";
  }
  text.resize(size, 'z');
  return text;
}

// Everything an InFile gives line by line, its ending included.
std::string readLines(host::FileBytes& bytes, FileMode mode) {
  InFile in;
  in.open(bytes, mode);
  std::string all;
  char line[81];
  for (long n; (n = in.readLineText(line, 80)) >= 0;) all.append(line, n) += '|';
  all += in.failed() ? "<failed>" : "<end>";
  in.close();
  return all;
}

TEST(ReadAheadBytes, GiveWhatTheBytesUnderneathGive) {
  const size_t kMark = std::string::npos;
  struct Case {
    size_t size;
    size_t endOfText;  // where a 0x1A stands, or kMark
  } cases[] = {
      {0, kMark},
      {1, kMark},
      {kBlock - 1, kMark},
      {kBlock, kMark},
      {kBlock + 1, kMark},
      {3 * kBlock + 17, kBlock},
      {3 * kBlock + 17, kBlock - 1},
      {9 * kBlock + 5, 2 * kBlock + 40000},
      {9 * kBlock + 5, kMark},
  };
  for (const Case& c : cases) {
    // Line ends on both sides of every block's edge and of the file buffer's.
    std::string bytes = lines(c.size, {kBlock - 1, kBlock, 2 * kBlock + 1, 64 * 1024, 3 * kBlock});
    if (c.endOfText != kMark) bytes[c.endOfText] = 0x1A;
    for (FileMode mode : {FileMode::Text, FileMode::Raw}) {
      MemoryBytes plain{std::string_view(bytes)};
      std::string want = readLines(plain, mode);
      for (size_t most : {SIZE_MAX, size_t{1000}}) {
        MemoryBytes under{std::string_view(bytes)};
        ShortBytes shortReads(under, most);
        ReadAheadBytes ahead(shortReads);
        EXPECT_EQ(ahead.length(), bytes.size());
        EXPECT_TRUE(readLines(ahead, mode) == want)
            << "size " << c.size << " 0x1A at " << c.endOfText << " reads of " << most;
      }
    }
  }
}

TEST(ReadAheadBytes, AFailedReadComesAfterTheBytesBeforeIt) {
  std::string bytes = lines(5 * kBlock, {});
  for (uint64_t bad : {uint64_t{0}, uint64_t{100}, uint64_t{kBlock}, uint64_t{3 * kBlock + 7}}) {
    for (FileMode mode : {FileMode::Text, FileMode::Raw}) {
      MemoryBytes plain{std::string_view(bytes)};
      plain.failReadsFrom(bad);
      std::string want = readLines(plain, mode);
      ASSERT_NE(want.find("<failed>"), std::string::npos);
      MemoryBytes under{std::string_view(bytes)};
      under.failReadsFrom(bad);
      ReadAheadBytes ahead(under);
      EXPECT_TRUE(readLines(ahead, mode) == want) << "failing from " << bad;
    }
  }
}

TEST(ReadAheadBytes, ReadsElsewhereGoUnderneathAndTheReadsInOrderGoOn) {
  std::string bytes = lines(6 * kBlock + 3, {});
  MemoryBytes under{std::string_view(bytes)};
  ReadAheadBytes ahead(under);
  InFile in;
  in.open(ahead, FileMode::Raw);
  std::string all, look(5000, '\0');
  char chunk[4096];
  for (size_t n, i = 0; (n = in.read(chunk, sizeof chunk)) > 0; ++i) {
    all.append(chunk, n);
    // A look ahead of the reads, as the reply reader measures a long body, and one behind;
    // every other one right behind the bytes buffered, where the reads in order go on.
    size_t buffered;
    in.buffered(buffered);
    uint64_t at = i % 2 ? (i * 7919 * 13) % bytes.size()
                        : std::min<uint64_t>(in.offset() + buffered, bytes.size() - 1);
    size_t got = in.readAt(at, look.data(), look.size());
    ASSERT_EQ(look.substr(0, got), bytes.substr(at, got));
    ASSERT_EQ(got, std::min<size_t>(look.size(), bytes.size() - at));
  }
  EXPECT_TRUE(all == bytes);
  EXPECT_FALSE(in.failed());
}

// Bytes whose close is seen.
struct ClosedBytes final : host::FileBytes {
  MemoryBytes under;
  bool* closed;
  ClosedBytes(std::string_view bytes, bool* seen) : under(bytes), closed(seen) {}
  size_t readAt(uint64_t offset, void* buf, size_t n) override {
    return under.readAt(offset, buf, n);
  }
  bool writeAt(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return false; }
  uint64_t length() const override { return under.length(); }
  bool close() override { return *closed = true; }
};

TEST(ReadAheadBytes, AFileClosedEarlyStopsTheReadingAndClosesItsBytes) {
  std::string bytes = lines(8 * kBlock, {});
  bool closed = false;
  InFile in;
  in.open(std::make_unique<ReadAheadBytes>(std::make_unique<ClosedBytes>(bytes, &closed)),
          FileMode::Raw);
  char byte;
  EXPECT_EQ(in.read(&byte, 1), 1u);
  EXPECT_EQ(byte, bytes[0]);
  in.close();
  EXPECT_TRUE(closed);
}

}  // namespace
