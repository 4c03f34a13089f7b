// The reader's configuration file KESTRL.CFG.
#pragma once

#include <cstdint>

#include "host/file.h"

/// The values taken from KESTRL.CFG.
struct ReaderConfig {
  char userName[26] = {};   ///< NUL-terminated; packet builders hold it as exactly 25 chars
  char packetDir[64] = {};  ///< directory of the mail packets
  char replyDir[64] = {};   ///< directory of the reply packets
  int16_t removeWork = 0;   ///< non-zero: remove WORK after a successful run
};

/// Offsets of the fields in KESTRL.CFG (the rest of the first 843 bytes is not used).
enum : int {
  kCfgUserNameOffset = 11,
  kCfgPacketDirOffset = 497,
  kCfgReplyDirOffset = 561,
  kCfgRemoveWorkOffset = 841,
  kCfgReadLength = 843,
};

/// Longest KESTDIR value (after its trailing backslashes) that the path buffer holds.
constexpr int kMaxKestDirLength = 70;

enum LoadResult : int16_t {
  kConfigLoaded = 0,
  kConfigNotOpened = -1,
  kConfigDirTooLong = -2,  ///< KESTDIR longer than kMaxKestDirLength; nothing was opened
};

/// Room for the path of KESTRL.CFG: the longest KESTDIR, one backslash, KESTRL.CFG, a NUL.
constexpr int kConfigPathSize = kMaxKestDirLength + 1 + 10 + 1;

/// Path of KESTRL.CFG from KESTDIR: the directory with one trailing backslash, or the bare
/// name when KESTDIR is unset. Gives false when KESTDIR is too long.
bool readerConfigPath(char* path /* kConfigPathSize bytes */);

/// Locates and reads KESTRL.CFG into `config`; `fitName` pads/cuts the user name to 25.
int16_t loadReaderConfig(ReaderConfig& config, bool fitName);

/// Reads the fields from an open raw stream; short files leave missing fields zero.
void parseReaderConfig(host::InFile& in, ReaderConfig& config, bool fitName);
