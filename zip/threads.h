// How many threads the zip module deflates on in a run: the processors, or the user's
// choice in KEST_ZIP_THREADS, within the cap of the piece deflate.
#pragma once

namespace zip {

/// The variable that sets the count.
inline constexpr char kThreadsVariable[] = "KEST_ZIP_THREADS";

/// The count for `value` (the variable's text; null when unset) on a machine of `processors`
/// (0: unknown, taken as 1): a whole number from 1 up as given, else the processors; either
/// capped at kMaxThreads. `valid` (when given) is false for a value set but not such a number.
unsigned threadsFrom(const char* value, unsigned processors, bool* valid = nullptr);

/// threadsFrom for KEST_ZIP_THREADS and this machine's processors.
unsigned threadsFromEnvironment(bool* valid = nullptr);

}  // namespace zip
