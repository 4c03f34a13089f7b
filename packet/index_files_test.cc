#include <gtest/gtest.h>

#include <map>
#include <string>

#include "packet/packet_writer.h"
#include "testing/captured_screen.h"
#include "testing/memory_file_system.h"
#include "testing/packet_profiles.h"

namespace {

const ScreenInfo kInfo = {"PACKER 1.0", "Number of messages processed:", 31};

// Files in memory that count how often each name is opened for writing.
struct CountingFiles : kit_testing::MemoryFileSystem {
  bool create(const char* name, host::FileMode mode, host::OutFile& out) override {
    ++opens[name];
    return MemoryFileSystem::create(name, mode, out);
  }
  bool append(const char* name, host::FileMode mode, const host::FileKey& made,
              host::OutFile& out) override {
    ++opens[name];
    return MemoryFileSystem::append(name, mode, made, out);
  }
  std::map<std::string, int> opens;
};

// Each index file is opened once for each stretch of its conference, and PERSONAL.NDX once,
// however many records they get; every record is there.
TEST(IndexFiles, OneOpenForEachStretchOfRecords) {
  CountingFiles files;
  kit_testing::CapturedScreen out{kInfo};
  const std::string_view body[] = {"Hello."};
  MessageFields f;
  f.toText = "JOHN DOE";
  f.bodyLines = body;
  f.bodyLineCount = 1;
  {
    PacketWriter w(kit_testing::kBoardProfile, "JOHN DOE", out.screen, files);
    w.openPacket();
    for (int16_t number : {1, 2, 1}) {  // the capture comes back to conference 1
      w.startConference("CONFERENCE", number);
      for (int i = 0; i < 1000; ++i) w.addMessage(f);
    }
    w.closePacket("BOARD", "01-15-90", "MYBOARD");
  }
  EXPECT_EQ(files.opens["001.NDX"], 2);
  EXPECT_EQ(files.opens["002.NDX"], 1);
  EXPECT_EQ(files.opens["PERSONAL.NDX"], 1);
  EXPECT_EQ(files.bytes("001.NDX").size(), 2000u * 5);
  EXPECT_EQ(files.bytes("002.NDX").size(), 1000u * 5);
  EXPECT_EQ(files.bytes("PERSONAL.NDX").size(), 3000u * 5);
  // The last record of conference 1: the 3000th message, two blocks each behind block 0.
  std::string last = files.bytes("001.NDX").substr(1999 * 5, 4);
  uint32_t offset = 0;
  for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<unsigned char>(last[i]);
  EXPECT_EQ(offset, 128u + 2999 * 256);
}

}  // namespace
