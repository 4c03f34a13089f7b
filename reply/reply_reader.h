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
/// end after the last byte. Each line's text goes through `writeText` when given.
void writeBodyLines(const char* body, size_t length, host::OutFile& out,
                    LineTextWriter writeText = nullptr);

/// Reads the conference list of CONTROL.DAT (opened in text mode) into `table`, printing
/// each name on the console.
void readConferenceList(host::InFile& control, ConferenceTable& table, host::Console& console);

/// Walks the replies of an open message file (raw) and hands each to the writer, showing
/// the running count.
void walkReplies(host::InFile& messages, ReplyWriter& writer, host::OutFile& out, Screen& screen);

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
