// The QWK mail packet writer: MESSAGES.DAT, the index files, PERSONAL.NDX, CONTROL.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/screen.h"

/// The settings in which the two packet builders differ.
struct PacketProfile {
  const char* producer;        ///< text that opens block 0
  bool numberByPosition;       ///< conference byte and index names from the position
  bool trimTrailingBodyLines;  ///< drop trailing empty body lines, right-trim the last one
  int conferenceNameWidth;     ///< characters of a name kept; 0 keeps the whole name
};

extern const PacketProfile kBoardProfile;  ///< BRDPACK
extern const PacketProfile kDoorProfile;   ///< DORPACK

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
  /// Bytes that can be read at the start of every body line, 0 when only its length: lines
  /// held in fixed slots of 80 bytes or more are copied as whole pieces.
  size_t bodyLineRoom = 0;
};

struct PacketWriterState;

/// Writes one packet into the current directory. Failures print their message on the
/// screen and throw RunFailure (6 MESSAGES.DAT, 7 an index file, 8 CONTROL.DAT).
class PacketWriter {
 public:
  /// `userName` is the configured name padded to 25 characters.
  PacketWriter(const PacketProfile& profile, const char* userName, Screen& screen);
  ~PacketWriter();
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  void openPacket();
  /// Ends the current conference (writing its index file) and starts a new one.
  void startConference(std::string_view name, int16_t number);
  void addMessage(const MessageFields& fields);
  void closePacket(std::string_view boardName, std::string_view dateText, const char* baseName);

  int messageCount() const;

 private:
  PacketWriterState* state_;
};
