// The byte layer's threads on POSIX: the cores this process may use (its affinity, so that a
// run pinned to one core does its reads and writes itself) and signals kept off the threads.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>

#include "host/io_threads.h"

namespace host {

namespace {

long usableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return sysconf(_SC_NPROCESSORS_ONLN);
}

}  // namespace

bool ioThreadsPay() {
  static const bool pay = usableCores() > 2;
  return pay;
}

bool startIoThread(std::thread& thread, std::function<void()> body) {
  // The new thread takes the mask of the one that starts it.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace host
