/*
 * Checks the fixed-width records by passing raw bytes through host::readRecord and
 * host::writeRecord and comparing the results at literal offsets, so a field that moved or a
 * swapped byte order fails here.
 */
#include "packet/qwk_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/config.h"

namespace {

TEST(Records, HeaderFieldsAndStoredValues) {
  unsigned char block[kBlockSize];
  std::memset(block, ' ', sizeof block);
  MessageHeader h = host::readRecord<MessageHeader>(block);
  std::memcpy(h.to, "JOHN DOE", 8);
  h.conference = 0;
  host::writeRecord(h, block);
  EXPECT_EQ(std::memcmp(block + 21, "JOHN DOE ", 9), 0);
  storeBlockCount(block, 7);
  storeConference(block, 0x2C);
  EXPECT_EQ(std::memcmp(block + 116, "     7", 6), 0);
  EXPECT_EQ(block[123], 0x2C);
  EXPECT_EQ(blockCount(host::readRecord<MessageHeader>(block)), 7);
  // Six digits fill the field with no padding, so a seventh byte written would land on byte 122,
  // still a space from the memset.
  storeBlockCount(block, 999999);
  EXPECT_EQ(blockCount(host::readRecord<MessageHeader>(block)), 999999);
  EXPECT_EQ(block[122], ' ');  // nothing written past the field

  // Four different bytes, so any swap in the little-endian order shows.
  IndexRecord r = makeIndexRecord(0x01020380, 5);
  unsigned char bytes[kIndexRecordSize];
  host::writeRecord(r, bytes);
  const unsigned char want[] = {0x80, 0x03, 0x02, 0x01, 0x05};
  EXPECT_EQ(std::memcmp(bytes, want, sizeof want), 0);
  EXPECT_EQ(indexOffset(host::readRecord<IndexRecord>(bytes)), 0x01020380u);
}

TEST(Records, ConfigRecordKeepsTheBytesItDoesNotUse) {
  unsigned char file[kConfigRecordSize];
  // Neighbouring bytes differ by 7 modulo 256: bytes 841 and 842 hold 0x00 and 0x07, so removeWork
  // reads 0x0700.
  for (size_t i = 0; i < sizeof file; ++i) file[i] = static_cast<unsigned char>(i * 7 + 1);
  ConfigRecord r = host::readRecord<ConfigRecord>(file);
  EXPECT_EQ(host::le16(r.removeWork), file[841] | file[842] << 8);
  host::putLe16(r.removeWork, 0xABCD);
  unsigned char again[kConfigRecordSize];
  host::writeRecord(r, again);
  EXPECT_EQ(again[841], 0xCD);
  EXPECT_EQ(again[842], 0xAB);
  EXPECT_EQ(std::memcmp(again, file, 841), 0);
}

}  // namespace
