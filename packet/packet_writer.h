// The QWK mail packet writer: MESSAGES.DAT, the index files, PERSONAL.NDX, CONTROL.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/exit_status.h"
#include "common/screen.h"
#include "host/file_system.h"
#include "packet/qwk_layout.h"

/// True for the names of the files the writer makes in WORK (MESSAGES.DAT, CONTROL.DAT,
/// PERSONAL.NDX, the conference index files), in any letter case: what stands there under
/// such a name is the writer's, never a file the user put into WORK.
bool isPacketFileName(std::string_view name);

/// The statuses a packet builder hands the writer: creating a packet file and writing to it
/// fail with the same status.
struct PacketStatuses {
  ExitStatus messages;  ///< MESSAGES.DAT
  ExitStatus index;     ///< a conference index file or PERSONAL.NDX
  ExitStatus control;   ///< CONTROL.DAT
};

/// The settings in which packet builders differ; each builder hands its own to the writer.
struct PacketProfile {
  const char* producer;        ///< text that opens block 0
  bool numberByPosition;       ///< conference byte and index names from the position
  bool trimTrailingBodyLines;  ///< drop trailing empty body lines, right-trim the last one
  int conferenceNameWidth;     ///< characters of a name kept; 0 keeps the whole name
  PacketStatuses statuses;     ///< from the builder's status enum
};

/// One message as a packet builder hands it over. Texts are cut at their field widths.
struct MessageFields {
  std::string_view numberText;     ///< 7
  std::string_view dateText;       ///< 8, MM-DD-YY
  std::string_view timeText;       ///< 5, HH:MM
  std::string_view toText;         ///< 25
  std::string_view fromText;       ///< 25
  std::string_view subjectText;    ///< 25
  std::string_view referenceText;  ///< 7, empty when none
  bool isRead = false;
  bool isPrivate = false;
  const std::string_view* bodyLines = nullptr;  ///< lines without line ends
  size_t bodyLineCount = 0;
  /// Each body line starts a slot of at least host::kLineCopySpare readable bytes, as the
  /// lines of a LineTable do: a short line is then copied in one fixed copy.
  bool bodyInSlots = false;
};

/// The most blocks the six digits of a header's block count can state.
constexpr size_t kMaxMessageBlocks = 999999;

/// What bounds a packet builder's memory and its messages whatever the capture holds. The
/// programs use the defaults; smaller ones make the same packet, in more pieces.
struct PacketLimits {
  size_t messageBlocks = kMaxMessageBlocks;  ///< blocks of one message, header included
  size_t tableLines = 1024;  ///< capture lines held before a message's body is streamed
};

struct PacketWriterState;

/// Writes one packet into the current directory of `files`. Failures print their message on the
/// screen and throw RunFailure with the profile's status for the file.
///
/// A message too long for its header's block count (`maxMessageBlocks`) goes on in further
/// messages with the same header fields, each ending at a line end (only a line longer
/// than a whole message is cut). Each of them is a message of its own in the index file,
/// PERSONAL.NDX and the running count, and keeps the message's number.
///
/// The standard layout differs in four points: header bytes 123-124 hold the conference
/// number in 16 bits, an empty body is one block of spaces, CONTROL.DAT's count line gives
/// the count less one, and index records hold the header's record number as an MBF single
/// with the conference number's low byte. Its MESSAGES.DAT stops at 2 GB (the messages status):
/// past record 2^24 not every record number has an exact MBF single.
class PacketWriter {
 public:
  /// `userName` is the configured name padded to 25 characters; `maxMessageBlocks` is taken
  /// as 2 to kMaxMessageBlocks.
  PacketWriter(const PacketProfile& profile, const char* userName, Screen& screen,
               host::FileSystem& files, size_t maxMessageBlocks = kMaxMessageBlocks,
               QwkLayout layout = QwkLayout::kKestrel);
  ~PacketWriter();
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  /// Creates MESSAGES.DAT in the current directory and writes its first block; fails the run
  /// (the profile's status) when it cannot be created.
  void openPacket();
  /// Ends the current conference (writing its index file) and starts a new one. `number` is
  /// the board's conference number, 0-65535 (the door's packer numbers by position instead).
  void startConference(std::string_view name, uint16_t number);
  /// Adds a whole message, its body in `fields`, to the current conference.
  void addMessage(const MessageFields& fields);

  /// A message whose body comes in pieces, so that a body of any length takes no memory:
  /// `fields` with its first body lines, then addBodyLines as often as needed, then
  /// endMessage. The body goes into MESSAGES.DAT as it comes; dropMessage takes all of it
  /// back. The message's conference is the one current at endMessage.
  void beginMessage(const MessageFields& fields);
  /// Adds `count` more body lines to the message begun.
  void addBodyLines(const std::string_view* lines, size_t count);
  /// Ends the message begun: its header's block count is patched in and it is indexed.
  void endMessage();
  /// Takes the message begun back out of MESSAGES.DAT, as if it never came.
  void dropMessage();
  /// Ends the last conference and writes the packet's other files (the index files,
  /// PERSONAL.NDX, CONTROL.DAT with the board's name, the date and the base name); a failed
  /// write fails the run with the profile's status.
  void closePacket(std::string_view boardName, std::string_view dateText, const char* baseName);

 private:
  std::unique_ptr<PacketWriterState> state_;
};
