#include "host/write_behind.h"

#include <gtest/gtest.h>

#include <string>

#include "host/file.h"
#include "testing/memory_file.h"

namespace {

using host::FileMode;
using host::OutFile;
using host::WriteBehindBytes;
using kit_testing::MemoryBytes;
using kit_testing::WriteFaults;

constexpr size_t kBlock = WriteBehindBytes::kBlockSize;

// What a packet writer does to a file: writes of many sizes, lines translated, room filled in
// place, patches of bytes already written and still buffered, a truncate; the same steps to
// every file it is given.
void writeSteps(OutFile& out) {
  std::string piece;
  for (size_t i = 0; i < 300; ++i) {
    piece.assign(i * 97 % 20000, static_cast<char>('a' + i % 26));
    out.write(piece.data(), piece.size());
    if (unsigned char* room = out.reserve(128)) {
      std::memset(room, '0' + i % 10, 128);
      out.commit(128);
    }
    if (i % 50 == 49) out.patch(out.length() / 3, "PATCH", 5);
    if (i % 70 == 69) out.patch(out.length() - 3, "END", 3);
    if (i == 200) out.truncate(out.length() - 1000);
  }
}

void writeAll(FileMode mode, host::FileBytes& bytes) {
  OutFile out;
  out.open(bytes, mode, false);
  writeSteps(out);
  EXPECT_TRUE(out.close());
}

TEST(WriteBehindBytes, StoreWhatTheWritesStoreDirectly) {
  for (FileMode mode : {FileMode::Raw, FileMode::Text}) {
    std::string want;
    MemoryBytes plain(&want);
    writeAll(mode, plain);
    ASSERT_GT(want.size(), 4 * kBlock);
    for (uint64_t direct : {uint64_t{0}, uint64_t{kBlock + 5}, WriteBehindBytes::kDirectBytes,
                            uint64_t{UINT64_MAX}}) {
      std::string got = "what stood there before";
      MemoryBytes under(&got);
      WriteBehindBytes behind(under, direct);
      writeAll(mode, behind);
      EXPECT_TRUE(got == want) << "direct " << direct << " got " << got.size() << " of "
                               << want.size();
    }
  }
}

TEST(WriteBehindBytes, AnAppendGoesBehindTheEnd) {
  std::string got = "earlier|";
  MemoryBytes under(&got);
  WriteBehindBytes behind(under, 0);
  OutFile out;
  out.open(behind, FileMode::Raw, true);
  std::string more(3 * kBlock + 11, 'm');
  out.write(more.data(), more.size());
  EXPECT_TRUE(out.close());
  EXPECT_TRUE(got == "earlier|" + more);
}

// The k-th write underneath fails, for every k the steps reach: the file reports it at a later
// call or at the close, and holds the bytes before the failed write and nothing after it.
TEST(WriteBehindBytes, AFailedWriteIsReportedAndNothingAfterItIsWritten) {
  std::string want;
  MemoryBytes plain(&want);
  writeAll(FileMode::Raw, plain);
  for (uint64_t k = 1;; ++k) {
    std::string got;
    MemoryBytes under(&got);
    WriteFaults faults;
    faults.failAt = k;
    under.countWrites(&faults);
    WriteBehindBytes behind(under, 0);
    OutFile out;
    out.open(behind, FileMode::Raw, false);
    writeSteps(out);
    bool closed = out.close();
    if (faults.count < k) {
      EXPECT_TRUE(closed);
      EXPECT_TRUE(got == want);
      break;
    }
    EXPECT_FALSE(closed) << "write " << k;
    EXPECT_FALSE(out.ok());
    // Nothing was written after the failed one: its count is the last.
    EXPECT_EQ(faults.count, k) << "write " << k;
    ASSERT_LT(k, 1000u);
  }
}

TEST(WriteBehindBytes, AFailedWriteShowsAtTheNextCall) {
  std::string got;
  MemoryBytes under(&got);
  WriteFaults faults;
  faults.failAt = 1;
  under.countWrites(&faults);
  WriteBehindBytes behind(under, 0);
  std::string block(kBlock, 'b');
  EXPECT_TRUE(behind.writeAt(0, block.data(), block.size()));  // handed on, not yet written
  bool refused = false;
  // Each call waits for no more than the blocks in flight, so a refusal comes within them.
  for (size_t i = 1; i <= WriteBehindBytes::kBlocks + 1 && !refused; ++i)
    refused = !behind.writeAt(i * kBlock, block.data(), block.size());
  if (!refused) refused = !behind.truncate(0);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(behind.close());
  EXPECT_EQ(faults.count, 1u);
  EXPECT_TRUE(got.empty());
}

}  // namespace
