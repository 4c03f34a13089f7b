/*
 * Converts through localtime_r, after refusing a second count that time_t would not hold
 * unchanged.
 */
#include <time.h>

#include "host/local_time.h"

namespace host {

bool localTime(int64_t secondsSinceEpoch, std::tm& out) {
  const time_t t = static_cast<time_t>(secondsSinceEpoch);
  return static_cast<int64_t>(t) == secondsSinceEpoch && ::localtime_r(&t, &out) != nullptr;
}

}  // namespace host
