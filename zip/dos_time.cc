#include "zip/dos_time.h"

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

}  // namespace zip
