// The lines of the message a packer is gathering from its capture.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "host/fast_scan.h"

/// The lines of the message being read, each in a slot of host::kSlotSize bytes, reused from
/// message to message, or where the caller's input buffer holds it until pin() moves it into
/// its slot. The slots are made as the longest message so far needs them, up to the table's
/// size: most captures never need all of it. A message with more lines than the table holds
/// is handed over in pieces (MessageStream).
class LineTable {
 public:
  /// A table of at most `lines` lines.
  explicit LineTable(size_t lines) : size_(lines) { grow(); }
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  /// The lines held.
  size_t count() const { return count_; }
  /// True when the next line has no slot: the held lines are to be handed over.
  bool full() {
    if (count_ < made_) return false;
    if (made_ < size_) grow();
    return count_ == made_;
  }
  /// A held line, i < count().
  std::string_view line(size_t i) const { return lines_[i]; }
  /// A held line, or an empty one for a message cut short before it.
  std::string_view lineOrEmpty(size_t i) const {
    return i < count_ ? lines_[i] : std::string_view();
  }
  /// The lines from the `i`th on, which stay in place until the next line is kept; each
  /// starts host::kLineCopySpare readable bytes or more.
  const std::string_view* linesFrom(size_t i) const {
    return i < count_ ? lines_.data() + i : nullptr;
  }
  /// The lines from the `i`th on.
  size_t countFrom(size_t i) const { return count_ > i ? count_ - i : 0; }

  /// The slot behind the last line, host::kSlotSize bytes to read the next line into;
  /// full() was false.
  char* next() { return slot(count_); }
  /// Keeps the line of `n` characters just read into next().
  void keepNext(size_t n) {
    lines_[count_] = {slot(count_), n};
    ++count_;
  }
  /// Keeps `line` of at most host::kSlotSize - 1 characters where it lies, in a buffer of the
  /// caller's that holds it until pin() and has host::kLineCopySpare readable bytes at its
  /// start; full() was false.
  void keepView(std::string_view line) {
    lines_[count_] = line;
    ++count_;
  }
  /// Copies the lines kept where they lie into their slots, NUL-ended: their buffer is about
  /// to change.
  void pin();
  /// Makes `line`, read into next() (NUL-ended) or lying as for keepView, the first line of a
  /// fresh message.
  void restartWith(std::string_view line);
  /// Drops every line held; the slots stay for the next message.
  void clear() { count_ = pinned_ = 0; }

 private:
  char* slot(size_t i) { return slots_.get() + i * host::kSlotSize; }
  /// Twice the slots, the held lines moved along and their views with them.
  void grow();

  std::unique_ptr<char[]> slots_;
  size_t made_ = 0;
  size_t size_;
  std::vector<std::string_view> lines_;
  size_t count_ = 0;
  size_t pinned_ = 0;  // the lines before it are in their slots
};
