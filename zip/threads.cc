#include "zip/threads.h"

#include <algorithm>
#include <thread>

#include "host/env.h"
#include "zip/piece_deflate.h"

namespace zip {

unsigned threadsFrom(const char* value, unsigned processors, bool* valid) {
  unsigned count = std::max(processors, 1u);
  bool ok = true;
  if (value != nullptr) {
    unsigned long n = 0;
    const char* p = value;
    // Digits alone; a count past the cap is the cap however long it is written.
    for (; *p >= '0' && *p <= '9'; ++p) n = std::min<unsigned long>(n * 10 + (*p - '0'), 1000);
    ok = p != value && *p == '\0' && n > 0;
    if (ok) count = static_cast<unsigned>(n);
  }
  if (valid != nullptr) *valid = ok;
  return std::min(count, kMaxThreads);
}

unsigned threadsFromEnvironment(bool* valid) {
  return threadsFrom(host::getEnv(kThreadsVariable), std::thread::hardware_concurrency(), valid);
}

}  // namespace zip
