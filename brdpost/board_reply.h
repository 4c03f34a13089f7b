// The board's reply file (<name>.PCB).
#pragma once

#include "reply/reply_reader.h"

/// Writes "J;0", then per reply its ***JNC*** block when the conference changes, the record
/// lines and the body, and "***EOM***".
struct BoardReplyWriter : ReplyWriter {
  BoardReplyWriter(const ConferenceTable& table, bool echo) : table(table), echo(echo) {}
  void writeOpening(host::OutFile& out) override;
  void writeReply(const ReplyMessage& reply, host::OutFile& out) override;

  const ConferenceTable& table;
  bool echo;
  uint8_t previousConference = 0;
};
