// The standard layout's encodings and the packet writer's four differences in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "packet/packet_writer.h"
#include "packet/qwk_records.h"
#include "testing/captured_screen.h"
#include "testing/memory_file_system.h"
#include "testing/packet_profiles.h"
#include "testing/qwk_reader.h"
#include "testing/support.h"

namespace {

std::string mbf(uint32_t value) {
  unsigned char b[4];
  encodeMbf(value, b);
  return std::string(reinterpret_cast<char*>(b), 4);
}

TEST(Mbf, KnownRecordNumbers) {
  struct Case {
    uint32_t value;
    const char* bytes;
  } cases[] = {
      {1, "\x00\x00\x00\x81"},       {2, "\x00\x00\x00\x82"},        {3, "\x00\x00\x40\x82"},
      {128, "\x00\x00\x00\x88"},     {129, "\x00\x00\x01\x88"},      {65535, "\x00\xFF\x7F\x90"},
      {1000000, "\x00\x24\x74\x94"}, {1u << 24, "\x00\x00\x00\x99"},
  };
  for (const Case& c : cases) {
    std::string want(c.bytes, 4);
    EXPECT_EQ(mbf(c.value), want) << c.value;
    const auto* b = reinterpret_cast<const unsigned char*>(want.data());
    EXPECT_EQ(decodeMbf(b), static_cast<double>(c.value)) << c.value;
  }
  EXPECT_EQ(mbf(0), std::string(4, '\0'));
}

// Every record number of a MESSAGES.DAT of up to 4 GB (2^25 blocks), sampled: each is exact
// up to 2^24, past it exactly those with 24 significant bits; the writer's encoding and the
// test reader's decoding agree on each exact one.
TEST(Mbf, RecordNumbersRoundTripWhereExact) {
  std::vector<uint32_t> samples;
  for (uint32_t v = 1; v <= (1u << 16); ++v) samples.push_back(v);
  for (uint32_t v = 1u << 16; v <= (1u << 25); v += 997) samples.push_back(v);
  for (int bit = 17; bit <= 25; ++bit) {
    for (int d = -3; d <= 3; ++d) samples.push_back((1u << bit) + d);
  }
  for (uint32_t v : samples) {
    if (v > (1u << 25)) continue;
    bool exact = v <= kMbfExactRecords || v % 2 == 0;
    ASSERT_EQ(mbfExact(v), exact) << v;
    unsigned char b[4];
    encodeMbf(v, b);
    uint32_t read = 0;
    bool whole = qwk_reader::mbfRecord(b, read);
    if (exact) {
      ASSERT_EQ(decodeMbf(b), static_cast<double>(v)) << v;
      ASSERT_TRUE(whole && read == v) << v;
    } else {
      ASSERT_NE(decodeMbf(b), static_cast<double>(v)) << v;
    }
  }
}

TEST(Mbf, TheReaderRefusesRecordNumbersNoMessageHas) {
  struct Case {
    const char* bytes;
    bool whole;
  } cases[] = {
      {"\x00\x00\x00\x00", false},  // zero
      {"\x00\x00\x00\x80", false},  // one half
      {"\x00\x00\x40\x81", false},  // 1.5
      {"\x00\x00\x80\x81", false},  // -1
      {"\x80\x00\x00\x00", false},  // a Kestrel byte offset of 128
      {"\x00\x00\x00\xA1", false},  // 2^32
      {"\x00\x00\x00\x82", true},   // 2
  };
  for (const Case& c : cases) {
    uint32_t record = 0;
    EXPECT_EQ(qwk_reader::mbfRecord(reinterpret_cast<const unsigned char*>(c.bytes), record),
              c.whole)
        << c.bytes;
  }
}

using kit_testing::kBoardProfile;
using kit_testing::kDoorProfile;

const ScreenInfo kInfo = {"PACKER 1.0", "Number of messages processed:", 31};

struct Written {
  kit_testing::MemoryFileSystem files;
  std::string file(const std::string& name) const { return files.bytes(name); }
  qwk_reader::Packet read() {
    return qwk_reader::readStandardPacket([this](std::string_view n) { return files.find(n); });
  }
};

MessageFields fields(const std::string_view* lines, size_t count, std::string_view to) {
  MessageFields f;
  f.numberText = "17";
  f.dateText = "01-15-90";
  f.timeText = "21:05";
  f.toText = to;
  f.fromText = "SAM SENDER";
  f.subjectText = "HELLO";
  f.bodyLines = lines;
  f.bodyLineCount = count;
  return f;
}

std::string indexRecord(uint32_t record, unsigned char conference) {
  return mbf(record) + static_cast<char>(conference);
}

// Conferences 0, 300 and 1000 (board numbers; positions 0, 1, 2), a message each, the one
// in 300 with a body of blank lines only, the one in 1000 to the user.
void writeThree(const PacketProfile& profile, QwkLayout layout, Written& w, bool stream) {
  kit_testing::CapturedScreen out(kInfo);
  PacketWriter writer(profile, "JOHN DOE", out.screen, w.files, kMaxMessageBlocks, layout);
  writer.openPacket();
  const std::string_view text[] = {"Hello"};
  const std::string_view blanks[] = {"", "   "};
  const int numbers[] = {0, 300, 1000};
  for (int i = 0; i < 3; ++i) {
    writer.startConference("AREA " + std::to_string(numbers[i]), static_cast<int16_t>(numbers[i]));
    MessageFields f = i == 1 ? fields(blanks, profile.trimTrailingBodyLines ? 2 : 0, "ALL")
                             : fields(text, 1, i == 2 ? "john doe" : "ALL");
    if (stream) {
      writer.beginMessage(f);
      writer.endMessage();
    } else {
      writer.addMessage(f);
    }
  }
  writer.closePacket("BOARD", "01-15-90", "MYBOARD");
}

TEST(StandardLayout, DiffersFromKestrelsInItsFourPoints) {
  for (bool stream : {false, true}) {
    for (const PacketProfile* profile : {&kBoardProfile, &kDoorProfile}) {
      bool board = profile == &kBoardProfile;
      SCOPED_TRACE(std::string(board ? "board" : "door") + (stream ? ", streamed" : ""));
      Written kestrel, standard;
      writeThree(*profile, QwkLayout::kKestrel, kestrel, stream);
      writeThree(*profile, QwkLayout::kStandard, standard, stream);
      std::string k = kestrel.file("MESSAGES.DAT"), s = standard.file("MESSAGES.DAT");
      // Kestrel: 2 + 1 + 2 blocks after block 0; standard: the empty body has a block too.
      ASSERT_EQ(k.size(), 6u * 128);
      ASSERT_EQ(s.size(), 7u * 128);
      EXPECT_EQ(s.substr(0, 128 + 124), k.substr(0, 128 + 124));
      EXPECT_EQ(s.substr(128 + 123, 2), std::string(2, '\0'));
      // Header bytes 123-124: one 16-bit number, the board's or the position.
      std::string second = s.substr(384, 128);
      EXPECT_EQ(second.substr(116, 9),
                board ? "     2\xE1\x2C\x01" : std::string("     2\xE1\x01\x00", 9));
      EXPECT_EQ(s.substr(512, 128), std::string(128, ' '));
      std::string third = s.substr(640, 128);
      EXPECT_EQ(third.substr(122, 3), board ? "\xE1\xE8\x03" : std::string("\xE1\x02\x00", 3));
      EXPECT_EQ(k.substr(384 + 116, 9), board ? "     1\xE1\x2C " : "     1\xE1\x01 ");
      EXPECT_EQ(s.substr(768), k.substr(640));
      // Index records: the record number as an MBF single, the conference number's low byte.
      std::string second_name = board ? "300.NDX" : "001.NDX",
                  third_name = board ? "1000.NDX" : "002.NDX";
      EXPECT_EQ(standard.file("000.NDX"), indexRecord(2, 0));
      EXPECT_EQ(standard.file(second_name), indexRecord(4, board ? 0x2C : 1));
      EXPECT_EQ(standard.file(third_name), indexRecord(6, board ? 0xE8 : 2));
      EXPECT_EQ(standard.file("PERSONAL.NDX"), standard.file(third_name));
      // CONTROL.DAT: the count less one; every other line the same.
      std::string kc = kestrel.file("CONTROL.DAT"), sc = standard.file("CONTROL.DAT");
      size_t at = kc.find("\r\n3\r\n0\r\nAREA 0\r\n");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(sc, kc.substr(0, at) + "\r\n2\r\n" + kc.substr(at + 5));

      qwk_reader::Packet read = standard.read();
      EXPECT_EQ(read.problems, std::vector<std::string>());
      EXPECT_TRUE(read.byIndex);
      ASSERT_EQ(read.messages.size(), 3u);
      EXPECT_EQ(read.messages[1].conference, board ? 300 : 1);
      EXPECT_EQ(read.messages[1].body, "");
      EXPECT_EQ(read.messages[2].body, "Hello\n");
      EXPECT_TRUE(read.messages[2].personal);
    }
  }
}

// The reader is a check only if it finds faults: a Kestrel packet, and standard packets with
// one point each put back as Kestrel has it, are not read as sound.
TEST(StandardLayout, TheReaderFindsEachPointThatIsNotStandard) {
  Written kestrel;
  writeThree(kBoardProfile, QwkLayout::kKestrel, kestrel, false);
  qwk_reader::Packet read = kestrel.read();
  EXPECT_FALSE(read.byIndex);
  EXPECT_FALSE(read.problems.empty());

  auto problemsWith = [](const std::string& name, auto change) {
    Written w;
    writeThree(kBoardProfile, QwkLayout::kStandard, w, false);
    std::string bytes = w.file(name);
    change(bytes);
    w.files.put(name, bytes);
    return w.read();
  };
  // Header byte 124 a space again: conference 300 reads as 8236, which is not listed.
  EXPECT_FALSE(
      problemsWith("MESSAGES.DAT", [](std::string& b) { b[384 + 124] = ' '; }).problems.empty());
  // The count line as Kestrel writes it.
  EXPECT_FALSE(problemsWith("CONTROL.DAT", [](std::string& b) {
                 b.replace(b.find("\r\n2\r\n0\r\nAREA 0"), 5, "\r\n3\r\n");
               }).problems.empty());
  // An index record naming the next block, which holds no header.
  qwk_reader::Packet off =
      problemsWith("300.NDX", [](std::string& b) { b = indexRecord(5, 0x2C); });
  EXPECT_FALSE(off.byIndex);
  EXPECT_FALSE(off.problems.empty());
  // The conference byte of a PERSONAL.NDX record as Kestrel writes it (the position).
  EXPECT_FALSE(problemsWith("PERSONAL.NDX", [](std::string& b) { b[4] = 2; }).problems.empty());
}

TEST(StandardLayout, TheHighestBoardNumberAndAnEmptyPacket) {
  Written w;
  {
    kit_testing::CapturedScreen out(kInfo);
    PacketWriter writer(kBoardProfile, "JOHN DOE", out.screen, w.files, kMaxMessageBlocks,
                        QwkLayout::kStandard);
    writer.openPacket();
    writer.startConference("ODD", 65531);
    const std::string_view text[] = {"x"};
    writer.addMessage(fields(text, 1, "ALL"));
    writer.closePacket("BOARD", "01-15-90", "MYBOARD");
  }
  EXPECT_EQ(w.file("MESSAGES.DAT").substr(256 - 5, 2), "\xFB\xFF");
  EXPECT_EQ(w.file("65531.NDX"), indexRecord(2, 0xFB));
  EXPECT_NE(w.file("CONTROL.DAT").find("\r\n65531\r\nODD\r\n"), std::string::npos);
  EXPECT_TRUE(w.read().problems.empty());

  Written none;  // a door capture without areas or messages: no conference, count -1
  {
    kit_testing::CapturedScreen out(kInfo);
    PacketWriter writer(kDoorProfile, "JOHN DOE", out.screen, none.files, kMaxMessageBlocks,
                        QwkLayout::kStandard);
    writer.openPacket();
    writer.closePacket("BOARD", "01-15-90", "MYDOOR");
  }
  EXPECT_TRUE(kit_testing::endsWith(none.file("CONTROL.DAT"), "\r\n0\r\n0\r\n-1\r\n"));
  EXPECT_TRUE(none.read().problems.empty());
}

}  // namespace
