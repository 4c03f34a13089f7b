#include "common/config.h"

#include <cstring>

#include "common/text.h"
#include "host/env.h"
#include "host/path.h"

bool readerConfigPath(char* path) {
  char dir[81] = {};
  if (const char* kestDir = host::getEnv("KESTDIR")) {
    size_t n = std::strlen(kestDir);
    while (n > 0 && kestDir[n - 1] == '\\') --n;
    // Checked before the copy, which would otherwise overrun `dir`; trailing backslashes don't
    // count towards the length.
    if (n > static_cast<size_t>(kMaxKestDirLength)) return false;
    std::memcpy(dir, kestDir, n);
    endWithBackslash(dir);
  }
  std::strcpy(path, dir);
  std::strcat(path, "KESTRL.CFG");
  return true;
}

void parseReaderConfig(host::InFile& in, ReaderConfig& config, bool fitName) {
  // Fields beyond the end of a short file stay zero; one cut by the end keeps what it has.
  unsigned char bytes[kConfigRecordSize] = {};
  in.read(bytes, sizeof bytes);
  const ConfigRecord record = host::readRecord<ConfigRecord>(bytes);
  std::memcpy(config.userName, record.userName, sizeof config.userName);
  std::memcpy(config.packetDir, record.packetDir, sizeof config.packetDir);
  std::memcpy(config.replyDir, record.replyDir, sizeof config.replyDir);
  // Texts without their NUL end at their widths.
  config.userName[25] = '\0';
  config.packetDir[63] = '\0';
  config.replyDir[63] = '\0';
  // Decoded as little-endian, so the flag reads the same on any host.
  config.removeWork = static_cast<int16_t>(host::le16(record.removeWork));
  // Needs the NUL set above, since a full-width name arrives without one.
  if (fitName) fitWidth(config.userName, 25);
}

std::string userConfigPath() {
  const std::string home = host::userConfigHome();
  if (home.empty()) return home;
  const char separator = host::hostSeparator();
  return home + separator + "kestrel-kit" + separator + "KESTRL.CFG";
}

int16_t loadReaderConfig(host::FileSystem& files, ReaderConfig& config, bool fitName,
                         std::vector<std::string>* tried) {
  char path[kConfigPathSize];
  if (!readerConfigPath(path)) return kConfigDirTooLong;
  std::string opened = path;
  if (tried) tried->push_back(opened);
  host::InFile in;
  if (!files.openIn(path, host::FileMode::Raw, in)) {
    // A file that stands in the start directory but cannot be read is the user's
    // configuration all the same: another one is never taken in its place.
    if (host::getEnv("KESTDIR") != nullptr || files.isRegularFile(path) || files.isDirectory(path))
      return kConfigNotOpened;
    opened = userConfigPath();
    if (opened.empty()) return kConfigNotOpened;
    if (tried) tried->push_back(opened);
    if (!files.openIn(opened.c_str(), host::FileMode::Raw, in)) return kConfigNotOpened;
  }
  parseReaderConfig(in, config, fitName);
  // Fields that a failed read left empty are no configuration.
  if (in.failed()) return kConfigNotRead;
  in.close();
  return kConfigLoaded;
}
