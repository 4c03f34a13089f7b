// The QWK reply packet reader shared by the two reply converters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/screen.h"
#include "host/console.h"
#include "host/file.h"

/// The conferences listed in CONTROL.DAT, in file order.
struct ConferenceTable {
  struct Entry {
    std::string name;    ///< kept whole
    int16_t number = 0;  ///< the number listed beside the name
  };
  Entry entries[256];
  int listed = 0;  ///< entries filled from the file (at most 256)

  /// Name at position n (0-255); the empty name beyond the listed ones.
  const std::string& byPosition(int n) const;
  /// Name of the first listed entry whose number is n; nullptr when none bears it.
  const std::string* byNumber(int n) const;
};

/// One reply as the reader hands it to a writer.
struct ReplyMessage {
  unsigned char status = 0;  ///< header byte 0
  char to[26] = {};          ///< headerFieldText of offsets 21-45
  char subject[26] = {};     ///< headerFieldText of offsets 71-95
  uint8_t conference = 0;    ///< header byte 123
  const char* body = "";     ///< no NUL inside, no trailing blanks or 0xE3
  size_t bodyLength = 0;
};

/// The writer of one output format.
struct ReplyWriter {
  virtual ~ReplyWriter() = default;
  /// Written once, right after the output file is opened.
  virtual void writeOpening(host::OutFile& out) = 0;
  virtual void writeReply(const ReplyMessage& reply, host::OutFile& out) = 0;
};

/// The text of a fixed header field: up to its first NUL, right-trimmed, at most `width`.
void headerFieldText(const unsigned char* field, int width, char* text /* width+1 */);

/// Writes a line's text; lets a writer change a line that would read as its own control line.
using LineTextWriter = void (*)(const char* text, size_t length, host::OutFile& out);

/// Writes the body as lines: 0xE3 marks after the first other byte give line ends; no line
/// end after the last byte. Each line's text goes through `writeText` when given; a line is
/// what stands between two line ends of the output file, so a LF byte of the body (written
/// as it is) ends a line for the hook too.
void writeBodyLines(const char* body, size_t length, host::OutFile& out,
                    LineTextWriter writeText = nullptr);

/// The leading decimal number of a text: white space skipped, an optional sign, the digits up
/// to the first other byte; 0 when there are none. Kept in 16 bits as the files' readers did.
int16_t leadingNumber(const char* text);

/// Offset and width of the header fields the reader looks at.
enum : int {
  kHeaderSize = 128,
  kToOffset = 21,
  kSubjectOffset = 71,
  kFieldWidth = 25,
  kBlockCountOffset = 116,
  kBlockCountWidth = 6,
  kConferenceOffset = 123,
};

/// The block count of a header (the header block included), from its six bytes alone.
int blockCount(const unsigned char* header /* kHeaderSize bytes */);

/// Reads the conference list of CONTROL.DAT (opened in text mode) into `table`, printing
/// each name on the console.
void readConferenceList(host::InFile& control, ConferenceTable& table, host::Console& console);

/// Walks the replies of an open message file (raw) and hands each to the writer, showing
/// the running count. A block count below 1 counts as 1 (no body, the next header right
/// behind). Stops early once a write to `out` has failed. Gives the number of replies.
int walkReplies(host::InFile& messages, ReplyWriter& writer, host::OutFile& out, Screen& screen);

/// Paths of one reply run, as the frame resolved them.
struct ReplyRun {
  const char* replyPacketPath;
  const char* mailPacketPath;
  const char* outputPath;
  const char* baseName;
};

/// The whole reply run inside WORK: unpacking, conference list, message file, output file,
/// the walk, and the deletion of its scratch files. Failures delete what belongs to them,
/// print their message and throw RunFailure (4, 5, 6, 8).
void runReplyReader(const ReplyRun& run, ConferenceTable& table, ReplyWriter& writer,
                    Screen& screen);
