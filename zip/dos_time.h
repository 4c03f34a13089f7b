// A local time in the DOS form a zip archive stores: the date and the time, two 16-bit
// numbers, two seconds a step, years 1980 to 2107.
#pragma once

#include <cstdint>
#include <ctime>

namespace zip {

/// A member's modification time as the archive states it.
struct DosStamp {
  uint16_t time = 0;  ///< hour << 11 | minute << 5 | second / 2
  uint16_t date = 0;  ///< (year - 1980) << 9 | month << 5 | day
};

/// The DOS form of a broken-down local time; a time before 1980 is 1980-01-01 00:00:00 and
/// one after 2107 is 2107-12-31 23:59:58, the ends of what the form holds.
DosStamp toDosStamp(const std::tm& local);

/// The local time a stamp stands for, in seconds since the epoch; -1 for a stamp of no date
/// (0, as archivers write for no time) or one the system cannot convert.
int64_t fromDosStamp(DosStamp stamp);

/// The DOS form of a file's modification time (nanoseconds since 1970, UTC) in the local time
/// zone; a moment the system cannot convert takes the nearer end of the form.
DosStamp dosStampOf(int64_t modifiedNs);

}  // namespace zip
