// DORPACK's exit statuses, the one list of them: the frame and the packet writer fail with
// the ones handed to them here; an interrupt ends a run with 128 + the signal's number.
#pragma once

#include "common/exit_status.h"

/// The program's exit statuses, each with its number.
enum class DorpackStatus {
  kPacketBuilt = 0,
  kUsage = 1,  ///< no argument; a name or path too long; an unknown layout or option; the packet
               ///< would replace the door packet
  kDoorPacketMissing = 2,  ///< the door packet is not found
  kWork = 3,               ///< WORK cannot be entered, or another run uses it
  kUnpacking = 4,          ///< PKUNZIP could not be started
  kPacking = 4,            ///< no whole packet after PKZIP (or the capture text stays in WORK)
  kCaptureNotOpened = 5,   ///< the capture text cannot be opened or read
  kMessagesFile = 6,       ///< MESSAGES.DAT cannot be created or written, or would grow too big
  kIndexFile = 7,          ///< an index file cannot be created or written
  kControlFile = 8,        ///< CONTROL.DAT cannot be created or written
  kConfig = 9,             ///< KESTRL.CFG cannot be opened or read, or KESTDIR is too long
  kTooManyAreas = 10,      ///< the capture text holds more than 256 mail areas
};

/// Makes DorpackStatus one that an ExitStatus is made from.
template <>
inline constexpr bool kIsStatusEnum<DorpackStatus> = true;
