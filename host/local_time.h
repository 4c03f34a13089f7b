// The local time of a moment, as the system's time zone gives it.
#pragma once

#include <cstdint>
#include <ctime>

namespace host {

/// Sets `out` to the local time `secondsSinceEpoch` (UTC seconds since 1970) stands for;
/// false when the system cannot say (a moment out of its range).
bool localTime(int64_t secondsSinceEpoch, std::tm& out);

}  // namespace host
