// The exit statuses of the two reply converters, DORPOST and BRDPOST, the one list of them:
// the two share their whole run (reply_program.h), and so their statuses. The frame fails
// with the ones handed to it; an interrupt ends a run with 128 + the signal's number.
#pragma once

#include "common/exit_status.h"

/// The program's exit statuses, each with its number.
enum class ReplyStatus {
  kRepliesConverted = 0,
  kUsage = 1,  ///< no file name; a name or path too long; the output would replace an input
  kReplyPacketMissing = 2,  ///< the reply packet is not found
  kWork = 3,                ///< WORK cannot be entered, or another run uses it
  kUnpacking = 4,           ///< PKUNZIP could not be started
  kOutput = 5,              ///< the output cannot be created or written
  kMessageFile = 6,         ///< the message file cannot be opened or read
  kMailPacketMissing = 7,   ///< the mail packet is not found
  kControlFile = 8,         ///< CONTROL.DAT cannot be opened or read
  kConfig = 9,              ///< KESTRL.CFG cannot be opened or read, or KESTDIR is too long
};

/// Makes ReplyStatus one that an ExitStatus is made from.
template <>
inline constexpr bool kIsStatusEnum<ReplyStatus> = true;
