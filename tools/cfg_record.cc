/*
 * Moves settings between raw file bytes and CfgFields by way of a ConfigRecord copy. Both
 * directions first pad short input with NULs to kConfigRecordSize, so that a full record can be
 * read from the buffer. When setting, the copy is stored back only after every given text has
 * fitted, so one that is too long leaves no field half changed.
 */
#include "tools/cfg_record.h"

#include <cstdint>
#include <cstring>

#include "common/config.h"
#include "host/records.h"

namespace {

template <size_t N>
bool putText(char (&field)[N], const std::string& text, const char* what, std::string* error) {
  if (text.size() > N - 1) {
    *error = std::string(what) + " is longer than " + std::to_string(N - 1) + " characters";
    return false;
  }
  // Clears the whole field first, so no tail of a longer old text stays behind the new one.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

// The text up to the field's NUL, or its first N - 1 characters, as the programs read it.
template <size_t N>
std::string getText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N - 1));
}

}  // namespace

bool setCfgFields(std::vector<unsigned char>& bytes, const CfgFields& fields, std::string* error) {
  if (bytes.size() < kConfigRecordSize) bytes.resize(kConfigRecordSize, 0);
  ConfigRecord record = host::readRecord<ConfigRecord>(bytes.data());
  if (fields.userName && !putText(record.userName, *fields.userName, "the user name", error))
    return false;
  if (fields.packetDir &&
      !putText(record.packetDir, *fields.packetDir, "the packet directory", error))
    return false;
  if (fields.replyDir && !putText(record.replyDir, *fields.replyDir, "the reply directory", error))
    return false;
  // Kept as 16 bits and read back signed: -1 is stored as 0xFFFF and returns as -1, while 40000
  // returns as -25536.
  if (fields.removeWork)
    host::putLe16(record.removeWork, static_cast<uint16_t>(*fields.removeWork));
  host::writeRecord(record, bytes.data());
  return true;
}

CfgFields cfgFieldsOf(std::vector<unsigned char> bytes) {
  if (bytes.size() < kConfigRecordSize) bytes.resize(kConfigRecordSize, 0);
  const ConfigRecord record = host::readRecord<ConfigRecord>(bytes.data());
  CfgFields fields;
  fields.userName = getText(record.userName);
  fields.packetDir = getText(record.packetDir);
  fields.replyDir = getText(record.replyDir);
  fields.removeWork = static_cast<int16_t>(host::le16(record.removeWork));
  return fields;
}
