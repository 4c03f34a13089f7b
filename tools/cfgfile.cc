#include "tools/cfgfile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/config.h"

namespace {

bool putText(std::vector<char>& bytes, int offset, int width, const std::string& text,
             const char* what, std::string* error) {
  if (static_cast<int>(text.size()) > width - 1) {
    *error = std::string(what) + " is longer than " + std::to_string(width - 1) + " characters";
    return false;
  }
  std::memset(bytes.data() + offset, 0, static_cast<size_t>(width));
  std::memcpy(bytes.data() + offset, text.data(), text.size());
  return true;
}

std::string getText(const std::vector<char>& bytes, int offset, int width) {
  std::string s;
  for (int i = offset; i < offset + width && i < static_cast<int>(bytes.size()) && bytes[i]; ++i)
    s += bytes[i];
  return s;
}

}  // namespace

bool writeCfgFields(const std::string& path, const CfgFields& fields, std::string* error) {
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (bytes.size() < kCfgReadLength) bytes.resize(kCfgReadLength, 0);
  if (fields.userName &&
      !putText(bytes, kCfgUserNameOffset, 26, *fields.userName, "the user name", error))
    return false;
  if (fields.packetDir &&
      !putText(bytes, kCfgPacketDirOffset, 64, *fields.packetDir, "the packet directory", error))
    return false;
  if (fields.replyDir &&
      !putText(bytes, kCfgReplyDirOffset, 64, *fields.replyDir, "the reply directory", error))
    return false;
  if (fields.removeWork) {
    bytes[kCfgRemoveWorkOffset] = static_cast<char>(*fields.removeWork & 0xFF);
    bytes[kCfgRemoveWorkOffset + 1] = static_cast<char>((*fields.removeWork >> 8) & 0xFF);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fields.userName = getText(bytes, kCfgUserNameOffset, 25);
  fields.packetDir = getText(bytes, kCfgPacketDirOffset, 63);
  fields.replyDir = getText(bytes, kCfgReplyDirOffset, 63);
  int lo = bytes.size() > kCfgRemoveWorkOffset
               ? static_cast<unsigned char>(bytes[kCfgRemoveWorkOffset])
               : 0;
  int hi = bytes.size() > kCfgRemoveWorkOffset + 1
               ? static_cast<unsigned char>(bytes[kCfgRemoveWorkOffset + 1])
               : 0;
  fields.removeWork = static_cast<int16_t>(lo | (hi << 8));
  return true;
}
