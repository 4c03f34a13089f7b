// The text console on standard output.
#pragma once

#include <cstdio>

namespace host {

/// Standard output as a screen. On a smart terminal (a tty with TERM set and not "dumb")
/// it clears and positions the cursor with ANSI sequences; anywhere else it writes no
/// control sequence at all.
struct Console {
  /// Decides smart or plain from the real standard output and TERM.
  static Console& standard();

  /// True on a terminal that takes ANSI sequences.
  bool smart = false;
  std::FILE* out = stdout;  ///< nullptr discards everything (fuzzers)

  /// Clears the screen (a smart console only).
  void clear();
  /// Moves the cursor to column `col` of row `row`, both counted from 1.
  void moveTo(int row, int col);
  /// Writes `text` as it is.
  void write(const char* text);
  /// Writes formatted text.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Hands what was written on to the terminal or pipe now.
  void flush();
};

/// Makes the console best-effort for the rest of the process and the programs it starts: a
/// standard stream that is closed is opened on the null device, so that no file the run opens
/// takes its descriptor and the text written to it, and a pipe whose reader went away fails
/// the write (which the console drops) instead of ending the process with SIGPIPE. Call it
/// first, before anything is opened.
void makeConsoleBestEffort();

}  // namespace host
