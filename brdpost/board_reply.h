// The board's reply file (<name>.PCB).
#pragma once

#include "reply/reply_reader.h"

/// Writes "J;0", then per reply its ***JNC*** block when the board conference changes, the
/// record lines and the body, and "***EOM***".
struct BoardReplyWriter : ReplyWriter {
  /// Files replies in the conferences of `table`; `echo` marks the echo conferences.
  BoardReplyWriter(const ConferenceTable& table, bool echo) : table(table), echo(echo) {}
  void writeOpening(host::OutFile& out) override;
  void writeReply(const ReplyMessage& reply, host::OutFile& out) override;

  const ConferenceTable& table;
  bool echo;
  uint16_t previousConference = 0;
};

/// The board conference a reply was written in. When CONTROL.DAT is in the standard form,
/// bytes 123-124 are one 16-bit number. Otherwise byte 124 (`high`), when neither a space
/// nor NUL, is the high half of the number, as QWK readers write it. Byte 123 alone is the
/// number when CONTROL.DAT lists it; when it does not, and exactly one listed conference
/// number has these low 8 bits (the packet's header could hold no more), that number.
/// Otherwise byte 123 as it stands.
uint16_t boardConference(const ConferenceTable& table, uint8_t low, unsigned char high);
