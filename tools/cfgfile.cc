/*
 * Sets and reads four fields of a fixed-size configuration record at the start of a file. A write
 * loads the whole file, decodes the record, changes just the fields given, encodes it back over
 * the same bytes and writes them all out. A read decodes the record the same way and copies the
 * fields out.
 */
#include "tools/cfgfile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/config.h"

namespace {

template <size_t N>
bool putText(char (&field)[N], const std::string& text, const char* what, std::string* error) {
  // The last byte is kept for a NUL: a 26-byte field takes 25 characters and refuses 26.
  if (text.size() > N - 1) {
    *error = std::string(what) + " is longer than " + std::to_string(N - 1) + " characters";
    return false;
  }
  // Clearing the whole field supplies the terminator and wipes the tail of a longer old value.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

// The text up to the field's NUL, or its first N - 1 characters, as the programs read it.
template <size_t N>
std::string getText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N - 1));
}

std::vector<unsigned char> readWhole(std::ifstream& in) {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

bool writeCfgFields(const std::string& path, const CfgFields& fields, std::string* error) {
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes = readWhole(in);
  }
  ConfigRecord record = decodeConfigRecord(bytes.data(), bytes.size());
  // A text that is too long returns before the file is opened for writing, so the file keeps its
  // contents.
  if (fields.userName && !putText(record.userName, *fields.userName, "the user name", error))
    return false;
  if (fields.packetDir &&
      !putText(record.packetDir, *fields.packetDir, "the packet directory", error))
    return false;
  if (fields.replyDir && !putText(record.replyDir, *fields.replyDir, "the reply directory", error))
    return false;
  if (fields.removeWork) setRemoveWork(record, static_cast<uint16_t>(*fields.removeWork));
  // A shorter file is extended with NULs; bytes behind the record stay as they are.
  if (bytes.size() < kConfigRecordSize) bytes.resize(kConfigRecordSize, 0);
  encodeConfigRecord(record, bytes.data());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what the stream still buffers, so a failure there shows in the test below.
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool readCfgFields(const std::string& path, CfgFields& fields, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<unsigned char> bytes = readWhole(in);
  ConfigRecord record = decodeConfigRecord(bytes.data(), bytes.size());
  fields.userName = getText(record.userName);
  fields.packetDir = getText(record.packetDir);
  fields.replyDir = getText(record.replyDir);
  // The cast restores the sign: -1 is stored as 0xFFFF and comes back as -1, not 65535.
  fields.removeWork = static_cast<int16_t>(removeWorkValue(record));
  return true;
}
