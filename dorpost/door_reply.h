// The door's keystroke reply script (<name>.ZPM).
#pragma once

#include "reply/reply_reader.h"

/// Writes "J;0", then per reply "J;<name>" when the conference changes, the keystrokes of
/// the editor and the body, and the save command.
struct DoorReplyWriter : ReplyWriter {
  /// Files replies in the conferences of `table`; `echo` marks the echo conferences.
  DoorReplyWriter(const ConferenceTable& table, bool echo) : table(table), echo(echo) {}
  void writeOpening(host::OutFile& out) override;
  void writeReply(const ReplyMessage& reply, host::OutFile& out) override;

  const ConferenceTable& table;
  bool echo;
  uint8_t previousConference = 0;
};
