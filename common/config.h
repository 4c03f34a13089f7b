// The reader's configuration file KESTRL.CFG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/file_system.h"
#include "host/records.h"

/// The values taken from KESTRL.CFG.
struct ReaderConfig {
  char userName[26] = {};   ///< NUL-terminated; packet builders hold it as exactly 25 chars
  char packetDir[64] = {};  ///< directory of the mail packets
  char replyDir[64] = {};   ///< directory of the reply packets
  int16_t removeWork = 0;   ///< non-zero: remove WORK after a successful run
};

/// The first 843 bytes of KESTRL.CFG, all that the kit reads, as host/records.h reads and
/// writes records; a shorter file reads as if NULs followed it. The bytes the kit does not
/// use are kept as they stand, so a tool can set the used fields and leave every other byte
/// alone.
struct ConfigRecord {
  unsigned char unusedHead[11];     ///< offsets 0-10: not used
  char userName[26];                ///< NUL-terminated, at most 25 characters
  unsigned char unusedMiddle[460];  ///< offsets 37-496: not used
  char packetDir[64];               ///< NUL-terminated directory, at most 63 characters
  char replyDir[64];                ///< NUL-terminated directory, at most 63 characters
  unsigned char unusedTail[216];    ///< offsets 625-840: not used
  unsigned char removeWork[2];      ///< 16-bit little-endian (host::le16); non-zero removes WORK
};
static_assert(sizeof(ConfigRecord) == 843);
static_assert(offsetof(ConfigRecord, userName) == 11 && offsetof(ConfigRecord, packetDir) == 497);
static_assert(offsetof(ConfigRecord, replyDir) == 561 && offsetof(ConfigRecord, removeWork) == 841);

/// The bytes of KESTRL.CFG that the kit reads and writes.
constexpr size_t kConfigRecordSize = sizeof(ConfigRecord);

/// Longest KESTDIR value (after its trailing backslashes) that the path buffer holds.
constexpr int kMaxKestDirLength = 70;

/// What loading KESTRL.CFG gave.
enum LoadResult : int16_t {
  kConfigLoaded = 0,
  kConfigNotOpened = -1,   ///< missing, or not a file that can be opened
  kConfigDirTooLong = -2,  ///< KESTDIR longer than kMaxKestDirLength; nothing was opened
  kConfigNotRead = -3,     ///< opened, but a read of it failed
};

/// Room for the path of KESTRL.CFG: the longest KESTDIR, one backslash, KESTRL.CFG, a NUL.
constexpr int kConfigPathSize = kMaxKestDirLength + 1 + 10 + 1;

/// Path of KESTRL.CFG from KESTDIR: the directory with one trailing backslash, or the bare
/// name when KESTDIR is unset. Gives false when KESTDIR is too long.
bool readerConfigPath(char* path /* kConfigPathSize bytes */);

/// The user's own KESTRL.CFG, a host path: kestrel-kit/KESTRL.CFG in the user's
/// configuration directory (host::userConfigHome); empty when there is none.
std::string userConfigPath();

/// Locates and reads KESTRL.CFG of `files` into `config`; `fitName` pads/cuts the user name
/// to 25. With KESTDIR set only its file counts; unset, the start directory's, and when
/// nothing stands there the user's own (userConfigPath). `tried`, when given, receives each
/// path looked at, in order.
int16_t loadReaderConfig(host::FileSystem& files, ReaderConfig& config, bool fitName,
                         std::vector<std::string>* tried = nullptr);

/// Reads the fields from an open raw stream; short files leave missing fields zero.
void parseReaderConfig(host::InFile& in, ReaderConfig& config, bool fitName);
