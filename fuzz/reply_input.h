// How a reply fuzz target cuts its input: byte 0 holds switches (bit 0: echo), bytes 1-2 the
// length of the CONTROL.DAT part (little-endian), then CONTROL.DAT, then the message file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "reply/reply_reader.h"

namespace fuzzing {

struct ReplyInput {
  bool echo = false;
  const uint8_t* control = nullptr;
  size_t controlSize = 0;
  const uint8_t* messages = nullptr;
  size_t messagesSize = 0;
};

inline ReplyInput splitReplyInput(const uint8_t* data, size_t size) {
  ReplyInput in;
  if (size < 3) return in;
  in.echo = data[0] & 1;
  size_t controlSize = data[1] | (data[2] << 8);
  data += 3;
  size -= 3;
  in.controlSize = controlSize < size ? controlSize : size;
  in.control = data;
  in.messages = data + in.controlSize;
  in.messagesSize = size - in.controlSize;
  return in;
}

/// Reads the conference list of the input's CONTROL.DAT part into `table`.
inline void readTable(const ReplyInput& in, ConferenceTable& table) {
  QuietScreen quiet;
  host::InFile control;
  control.openMemory(in.control, in.controlSize, host::FileMode::Text);
  readConferenceList(control, table, quiet.console);
}

/// Walks the replies of the input's message part into `output` (text mode, as the programs
/// write it) with `writer`; gives the count.
inline int walkInto(const ReplyInput& in, ReplyWriter& writer, std::string& output) {
  QuietScreen quiet;
  host::InFile messages;
  messages.openMemory(in.messages, in.messagesSize, host::FileMode::Raw);
  host::OutFile out;
  out.createMemory(&output, host::FileMode::Text);
  writer.writeOpening(out);
  int replies = walkReplies(messages, writer, out, quiet.screen);
  if (!out.close()) finding("memory output failed");
  return replies;
}

}  // namespace fuzzing
