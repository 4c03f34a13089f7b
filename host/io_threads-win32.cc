// The byte layer's threads on Windows: the processors this process may use (its affinity
// mask), and threads started as they are, since no signal reaches a thread here.
#include <windows.h>

#include <bit>
#include <system_error>

#include "host/io_threads.h"

namespace host {

namespace {

int usableCores() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(static_cast<unsigned long long>(process));
  return static_cast<int>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

}  // namespace

bool ioThreadsPay() {
  static const bool pay = usableCores() > 2;
  return pay;
}

bool startIoThread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace host
