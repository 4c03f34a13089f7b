// The text console on Windows: virtual-terminal sequences on a console that takes them, plain
// text anywhere else; the kit's CP437 text reaches a console as UTF-16, whatever code page
// the console is set to.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "host/console.h"
#include "host/env.h"
#include "host/wide-win32.h"

namespace host {
namespace {

// Standard output as a console: only then are its bytes converted for it. A pipe, a file or
// NUL is none, whatever the C library's isatty says of NUL.
HANDLE consoleOut() {
  static HANDLE console = [] {
    HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode)
               ? h
               : INVALID_HANDLE_VALUE;
  }();
  return console;
}

}  // namespace

void makeConsoleBestEffort() {
  // A stream without a handle behind it writes into the null device, so that no file the
  // run opens takes its place.
  if (::_fileno(stdin) < 0) std::freopen("NUL", "r", stdin);
  if (::_fileno(stdout) < 0) std::freopen("NUL", "w", stdout);
  if (::_fileno(stderr) < 0) std::freopen("NUL", "w", stderr);
}

Console& Console::standard() {
  static Console console = [] {
    Console c;
    HANDLE h = consoleOut();
    DWORD mode = 0;
    const char* term = getEnv("TERM");
    bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
    c.smart = !dumb && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) &&
              ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return c;
  }();
  return console;
}

void Console::clear() {
  if (smart) write("\x1b[2J\x1b[H");
}

void Console::moveTo(int row, int col) {
  if (smart) printf("\x1b[%d;%dH", row, col);
}

void Console::write(const char* text) {
  if (out == nullptr) return;
  if (out != stdout || consoleOut() == INVALID_HANDLE_VALUE) {
    std::fputs(text, out);
    return;
  }
  std::fflush(out);
  std::wstring wide = widen(text);
  size_t at = 0;
  while (at < wide.size()) {
    DWORD put = 0;
    DWORD n = static_cast<DWORD>(wide.size() - at);
    if (!::WriteConsoleW(consoleOut(), wide.data() + at, n, &put, nullptr) || put == 0) break;
    at += put;
  }
}

void Console::printf(const char* format, ...) {
  if (out == nullptr) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof line) {
    write(line);
    return;
  }
  std::string longer(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size(), format, args);
  va_end(args);
  write(longer.c_str());
}

void Console::flush() {
  if (out != nullptr) std::fflush(out);
}

}  // namespace host
