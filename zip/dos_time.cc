#include "zip/dos_time.h"

#include "host/local_time.h"

namespace zip {

DosStamp toDosStamp(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < 1980) return {0, (1 << 5) | 1};
  if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  // A leap second (60) is kept inside the minute.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return {static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | second / 2),
          static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

int64_t fromDosStamp(DosStamp stamp) {
  if (stamp.date == 0) return -1;
  std::tm t{};
  t.tm_year = 80 + (stamp.date >> 9);
  t.tm_mon = ((stamp.date >> 5) & 15) - 1;
  t.tm_mday = stamp.date & 31;
  t.tm_hour = stamp.time >> 11;
  t.tm_min = (stamp.time >> 5) & 63;
  t.tm_sec = (stamp.time & 31) * 2;
  // Whether summer time was in force then is the time zone's to say.
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  return when == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(when);
}

DosStamp dosStampOf(int64_t modifiedNs) {
  // Floor division: a moment just before 1970 is in the second before it.
  const int64_t seconds = modifiedNs / 1000000000 - (modifiedNs % 1000000000 < 0 ? 1 : 0);
  std::tm local{};
  if (!host::localTime(seconds, local)) {
    local.tm_year = seconds < 0 ? 0 : 300;
    local.tm_mday = 1;
  }
  return toDosStamp(local);
}

}  // namespace zip
