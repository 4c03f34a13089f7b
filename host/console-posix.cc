// The text console on POSIX: ANSI control on a smart terminal, plain text anywhere else.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "host/console.h"
#include "host/env.h"

namespace host {

void makeConsoleBestEffort() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one: the streams below it are open.
    int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

// The terminal is examined once, on the first call; every caller shares the resulting object, so a
// change to its fields reaches them all.
Console& Console::standard() {
  static Console console = [] {
    Console c;
    const char* term = getEnv("TERM");
    c.smart = ::isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' &&
              std::strcmp(term, "dumb") != 0;
    return c;
  }();
  return console;
}

void Console::clear() {
  // Erasing leaves the cursor where it was, so the second sequence sends it home.
  if (smart) write("\x1b[2J\x1b[H");
}

void Console::moveTo(int row, int col) {
  if (smart) printf("\x1b[%d;%dH", row, col);
}

void Console::write(const char* text) {
  // The text is no format string: a percent sign prints as it stands.
  if (out != nullptr) std::fputs(text, out);
}

void Console::printf(const char* format, ...) {
  if (out == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

void Console::flush() {
  // Without the test, fflush on a null pointer would flush every open output stream.
  if (out != nullptr) std::fflush(out);
}

}  // namespace host
