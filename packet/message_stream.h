// A packer's way from capture lines to the packet writer: the lines of each message gathered
// in a LineTable, its header fields cut from fixed columns, and a message longer than the
// table streamed in pieces.
#pragma once

#include <cstddef>
#include <string_view>

#include "packet/line_table.h"
#include "packet/packet_writer.h"

/// The text of a fixed-column field: `width` characters from column `start`, ending early at
/// the line's end and at `stop` when the field holds that column.
std::string_view cutField(std::string_view line, size_t start, size_t width,
                          size_t stop = std::string_view::npos);

/// What a capture format says of a message's header lines.
class HeaderCutter {
 public:
  /// Fills the header fields of the message whose first lines `lines` holds (fewer than the
  /// header lines when it is cut short); may start a conference on the writer first.
  virtual void cutHeader(const LineTable& lines, MessageFields& fields) = 0;

 protected:
  ~HeaderCutter() = default;
};

/// The message being gathered, as far as the writer has it. A message whose lines fill the
/// table is handed over in pieces (its header and first lines, then the rest as they come),
/// so that a message of any length is read in the same room.
class MessageStream {
 public:
  /// `headerLines` lines of each message stand before its body; the table holds
  /// `limits.tableLines` lines, and no fewer than the header lines and a few more.
  MessageStream(PacketWriter& writer, const PacketLimits& limits, size_t headerLines,
                HeaderCutter& cutter);

  /// The lines of the message being gathered.
  LineTable& lines() { return table_; }
  /// The slot to read the next line into (host::kSlotSize bytes); the held lines are handed
  /// over first when the table is full.
  char* nextSlot() {
    if (table_.full()) spill();
    return table_.next();
  }
  /// Keeps the line of `n` characters just read into nextSlot().
  void keep(size_t n) { table_.keepNext(n); }
  /// Keeps `line` where it lies in the input's buffer, which holds it until pin() (see
  /// LineTable::keepView); the held lines are handed over first when the table is full. A
  /// line needs no copy of its own before it is written.
  void keepView(std::string_view line) {
    if (table_.full()) spill();
    table_.keepView(line);
  }
  /// Moves the lines kept where they lie into their slots: the next read may refill the
  /// input's buffer.
  void pin() { table_.pin(); }
  /// Hands the message over whole, or its last lines when it is being streamed; the table is
  /// left empty.
  void finish();
  /// finish(), then makes `line`, just read into nextSlot() or lying in the input's buffer as
  /// for keepView, the first line of the next message.
  void finishBefore(std::string_view line);
  /// Forgets the lines gathered, and takes back what the writer has of them.
  void drop();

 private:
  MessageFields take();
  void spill();
  void handOver();

  PacketWriter& writer_;
  LineTable table_;
  size_t headerLines_;
  HeaderCutter& cutter_;
  bool streaming_ = false;  // the message's header and first lines are with the writer
};
