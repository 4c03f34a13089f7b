// A small QWK reader for the tests and fuzz targets: it reads a standard-layout packet the way
// other QWK readers do, from the facts of the published QWK notes alone, and lists what does
// not hold. It shares no code with the packet writer, so that it checks it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qwk_reader {

/// The bytes of the packet file of that name (names in upper case), or nullptr.
using Lookup = std::function<const std::string*(std::string_view name)>;

struct Conference {
  int number = 0;
  std::string name;
};

/// One message as a reader shows it.
struct Message {
  uint32_t record = 0;  ///< its header's block number in MESSAGES.DAT, counted from 1
  int conference = 0;   ///< header bytes 123-124, one 16-bit little-endian number
  char status = ' ';
  std::string number, date, time, to, from, subject, reference;  ///< trailing blanks dropped
  std::string body;       ///< each 0xE3 a '\n', the trailing blanks of the last block dropped
  bool personal = false;  ///< PERSONAL.NDX lists it
};

struct Packet {
  std::string boardName, userName;
  std::vector<Conference> conferences;  ///< CONTROL.DAT's list
  /// By conference in list order, each in index order when the index records are valid,
  /// else in the order the block counts walk MESSAGES.DAT.
  std::vector<Message> messages;
  bool byIndex = false;               ///< every index record was valid and was used
  std::vector<std::string> problems;  ///< what a reader found wrong; empty for a sound packet
};

/// Reads a standard packet and checks it: CONTROL.DAT's count line (the count less one)
/// against the pairs that follow; MESSAGES.DAT walked by block counts, every message with a
/// body block and a listed 16-bit conference; every index record's float against a header
/// block, its conference byte against the conference number, every message in its
/// conference's index; PERSONAL.NDX against the messages to the user of CONTROL.DAT.
Packet readStandardPacket(const Lookup& files);

/// The value of a 4-byte MBF single as a record number; false unless it is a whole, positive
/// number below 2^32.
bool mbfRecord(const unsigned char bytes[4], uint32_t& record);

/// One reply as a standard reader writes it: the header with the conference number in the
/// Number field and in bytes 123-124, the body's lines each ended by 0xE3, padded with spaces
/// to whole blocks.
std::string standardReply(char status, int conference, std::string_view to, std::string_view from,
                          std::string_view subject, const std::vector<std::string>& bodyLines);

/// A reply file (<name>.MSG): block 0 with the board's ID, then the replies.
std::string replyFile(std::string_view boardId, const std::vector<std::string>& replies);

}  // namespace qwk_reader
