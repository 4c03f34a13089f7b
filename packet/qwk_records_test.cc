#include "packet/qwk_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/config.h"

namespace {

// Each record's field list must follow its declaration: the struct has no padding, so the
// bytes a field list decodes into it then lie in memory as they lie in the file. A field
// listed out of order or twice shows here.
template <class Record>
void expectFieldListFollowsTheLayout(Record (*decode)(const unsigned char*)) {
  unsigned char file[sizeof(Record)];
  for (size_t i = 0; i < sizeof file; ++i) file[i] = static_cast<unsigned char>(i * 7 + 1);
  Record r = decode(file);
  EXPECT_EQ(std::memcmp(&r, file, sizeof file), 0);
  unsigned char again[sizeof(Record)];
  record_fields::Encoder encoder(again);
  visitFields(r, encoder);
  EXPECT_EQ(std::memcmp(again, file, sizeof file), 0);
}

TEST(Records, FieldListsFollowTheLayouts) {
  expectFieldListFollowsTheLayout<MessageHeader>(decodeHeader);
  expectFieldListFollowsTheLayout<IndexRecord>(decodeIndexRecord);
  expectFieldListFollowsTheLayout<ConfigRecord>(
      [](const unsigned char* in) { return decodeConfigRecord(in, kConfigRecordSize); });
}

TEST(Records, HeaderFieldsAndStoredValues) {
  unsigned char block[kBlockSize];
  std::memset(block, ' ', sizeof block);
  MessageHeader h = decodeHeader(block);
  std::memcpy(h.to, "JOHN DOE", 8);
  h.conference = 0;
  encodeHeader(h, block);
  EXPECT_EQ(std::memcmp(block + 21, "JOHN DOE ", 9), 0);
  storeBlockCount(block, 7);
  storeConference(block, 0x2C);
  EXPECT_EQ(std::memcmp(block + 116, "     7", 6), 0);
  EXPECT_EQ(block[123], 0x2C);
  EXPECT_EQ(blockCount(decodeHeader(block)), 7);
  storeBlockCount(block, 999999);
  EXPECT_EQ(blockCount(decodeHeader(block)), 999999);
  EXPECT_EQ(block[122], ' ');  // nothing written past the field

  IndexRecord r = makeIndexRecord(0x01020380, 5);
  unsigned char bytes[kIndexRecordSize];
  encodeIndexRecord(r, bytes);
  const unsigned char want[] = {0x80, 0x03, 0x02, 0x01, 0x05};
  EXPECT_EQ(std::memcmp(bytes, want, sizeof want), 0);
  EXPECT_EQ(indexOffset(decodeIndexRecord(bytes)), 0x01020380u);
}

TEST(Records, ConfigRecordOfAShortFileReadsZeroPastItsEnd) {
  unsigned char file[kConfigRecordSize];
  std::memset(file, 'x', sizeof file);
  ConfigRecord r = decodeConfigRecord(file, 842);  // cut inside removeWork
  EXPECT_EQ(r.removeWork[0], 'x');
  EXPECT_EQ(r.removeWork[1], 0);
  setRemoveWork(r, 0xABCD);
  EXPECT_EQ(removeWorkValue(r), 0xABCD);
  encodeConfigRecord(r, file);
  EXPECT_EQ(file[841], 0xCD);
  EXPECT_EQ(file[842], 0xAB);
}

}  // namespace
