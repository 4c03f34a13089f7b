/*
 * Passes gathered lines to the packet writer, whole through addMessage() or, once the table has
 * filled, as beginMessage(), addBodyLines() and endMessage(). streaming_ tells which path the
 * current message is on.
 */
#include "packet/message_stream.h"

#include <algorithm>

namespace {

// Lines of a message held before its body is streamed: its header lines must be among them.
constexpr size_t kFewestTableLines = 8;

}  // namespace

std::string_view cutField(std::string_view line, size_t start, size_t width, size_t stop) {
  if (start >= line.size()) return {};
  size_t end = std::min(start + width, line.size());
  // With start 10, width 5 and a long line, the end is 15; a stop at 12 leaves columns 10 and 11.
  if (stop != std::string_view::npos && stop >= start && stop < end) end = stop;
  return line.substr(start, end - start);
}

// One line more than the header needs, so the first spill of a full table holds every header line.
MessageStream::MessageStream(PacketWriter& writer, const PacketLimits& limits, size_t headerLines,
                             HeaderCutter& cutter)
    : writer_(writer),
      table_(std::max({limits.tableLines, kFewestTableLines, headerLines + 1})),
      headerLines_(headerLines),
      cutter_(cutter) {}

MessageFields MessageStream::take() {
  MessageFields fields;
  cutter_.cutHeader(table_, fields);
  fields.bodyLines = table_.linesFrom(headerLines_);
  fields.bodyLineCount = table_.countFrom(headerLines_);
  fields.bodyInSlots = true;  // every line starts a slot or lies in the input's buffer
  return fields;
}

void MessageStream::spill() {
  if (streaming_) {
    writer_.addBodyLines(table_.linesFrom(0), table_.count());
  } else {
    writer_.beginMessage(take());
    streaming_ = true;
  }
  table_.clear();
}

void MessageStream::handOver() {
  if (!streaming_) return writer_.addMessage(take());
  writer_.addBodyLines(table_.linesFrom(0), table_.count());
  writer_.endMessage();
  streaming_ = false;
}

void MessageStream::finish() {
  handOver();
  table_.clear();
}

void MessageStream::finishBefore(std::string_view line) {
  // Must come first: restartWith() overwrites the first line of the message being handed over.
  handOver();
  table_.restartWith(line);
}

void MessageStream::drop() {
  if (streaming_) writer_.dropMessage();
  streaming_ = false;
  table_.clear();
}
