/*
 * Converts through the 64-bit runtime call, whose zero return means success.
 */
#include <ctime>

#include "host/local_time.h"

namespace host {

bool localTime(int64_t secondsSinceEpoch, std::tm& out) {
  const __time64_t t = secondsSinceEpoch;
  return ::_localtime64_s(&out, &t) == 0;
}

}  // namespace host
