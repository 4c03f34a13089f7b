/*
 * Draws a run's banner, keeps the message count visible and prints closing messages. showBanner
 * leaves the count owed, showCount updates it, and endCount settles it once; message calls
 * endCount first, and failRun goes through message before it throws.
 */
#include "common/screen.h"

#include <chrono>

#include "common/interrupted.h"
#include "host/file.h"

namespace {

// Taken from the steady clock, so a change of the system time cannot upset the redraw interval.
long long nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A smart terminal is redrawn at most this often; the final count is always shown.
constexpr long long kRedrawMillis = 40;

}  // namespace

void Screen::showBanner() {
  console->clear();
  console->printf("%s\n", info->title);
  console->write("Part of the kit of QWK converters for the Kestrel offline reader.\n");
  console->write("Provided as is, without warranty of any kind.\n");
  console->write(info->countLabel);
  console->flush();
  countOwed = true;
}

void Screen::showCount(int n) {
  // Every message passes here: the check of a conversion for an interrupt.
  stopIfInterrupted();
  count = n;
  if (!console->smart) return;
  long long now = nowMillis();
  // After a draw at 1000 ms, a count at 1030 is only recorded, while one at 1040 is drawn.
  if (now - lastShownAt < kRedrawMillis) return;
  lastShownAt = now;
  console->moveTo(4, info->countColumn);
  console->printf("%d", n);
  console->flush();
  shown = n;
}

void Screen::endCount() {
  if (!countOwed) return;
  // Cleared before writing, so later messages do not repeat the count.
  countOwed = false;
  if (console->smart) {
    // Catches a last count the interval held back, and also 0, since shown starts at -1.
    if (count != shown) {
      console->moveTo(4, info->countColumn);
      console->printf("%d", count);
    }
  } else {
    // The blank column that separates label and number on a smart terminal.
    console->printf(" %d", count);
  }
  console->write("\n");
  console->flush();
}

void Screen::message(const char* format, const char* arg) {
  endCount();
  console->printf(format, arg ? arg : "");
  console->flush();
}

ActivityLine::ActivityLine(Screen& screen, const char* doing, const char* path)
    : console_(screen.console != nullptr && screen.console->smart ? screen.console : nullptr) {
  // The null pointer also tells the destructor that there is no line to wipe.
  if (console_ == nullptr) return;
  console_->printf("\r\x1b[K%s %s ...", doing, path);
  console_->flush();
}

ActivityLine::~ActivityLine() {
  if (console_ == nullptr) return;
  console_->write("\r\x1b[K");
  console_->flush();
}

void failRun(Screen& screen, ExitStatus status, const char* format, const char* arg) {
  screen.message(format, arg);
  throw RunFailure{status.value()};
}

void failIfReadFailed(const host::InFile& in, Screen& screen, ExitStatus status, const char* format,
                      const char* arg) {
  if (in.failed()) failRun(screen, status, format, arg);
}
