// The banner and the running count of converted messages.
#pragma once

#include "common/exit_status.h"
#include "common/run_failure.h"
#include "host/console.h"

namespace host {
class InFile;
}

/// What a program shows on the screen.
struct ScreenInfo {
  const char* title;       ///< program name and version
  const char* countLabel;  ///< label of the running count
  int countColumn;         ///< column of the count on row 4, from 1
};

/// The screen of one run: banner, running count, and every message printed after them.
struct Screen {
  host::Console* console = nullptr;
  const ScreenInfo* info = nullptr;
  bool countOwed = false;  ///< plain console: the count is still to be written
  int count = 0;
  int shown = -1;  ///< the number a smart terminal shows; -1 before the first
  long long lastShownAt = 0;

  /// Clears the screen and writes the banner and the label of the count.
  void showBanner();
  /// Records and shows the count after one more message.
  void showCount(int n);
  /// Prints a message; `arg` replaces one "%s". On a plain console the count is written
  /// first, with a line end, so that the message starts a line of its own.
  void message(const char* format, const char* arg = nullptr);
  /// Shows the final count (plain console: count and line end) when it is owed, 0 when
  /// nothing was converted: the label never stands without its number.
  void endCount();
};

/// While an archiver runs, on a smart terminal: a line that says what it does ("Packing
/// C:\MAIL\MYBOARD.QWK ..."), wiped when the object goes, so the screen ends as it would
/// have without it. Anywhere else nothing is written: the output stays the same.
class ActivityLine {
 public:
  /// Shows "`doing` `path` ..." on a smart terminal.
  ActivityLine(Screen& screen, const char* doing, const char* path);
  ~ActivityLine();
  ActivityLine(const ActivityLine&) = delete;
  ActivityLine& operator=(const ActivityLine&) = delete;

 private:
  host::Console* console_;
};

/// Prints the message on the screen and throws RunFailure with the status.
[[noreturn]] void failRun(Screen& screen, ExitStatus status, const char* format,
                          const char* arg = nullptr);
/// Fails as failRun does when a read of `in` failed: an input that ended there is cut, and
/// nothing made from it may pass for whole.
void failIfReadFailed(const host::InFile& in, Screen& screen, ExitStatus status, const char* format,
                      const char* arg = nullptr);
