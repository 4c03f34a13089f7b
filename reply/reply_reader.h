// The QWK reply packet reader shared by the two reply converters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/screen.h"
#include "common/text.h"
#include "host/console.h"
#include "host/file.h"
#include "host/file_system.h"
#include "packet/qwk_records.h"

/// The conferences listed in CONTROL.DAT, in file order.
struct ConferenceTable {
  /// One conference: its name and number.
  struct Entry {
    std::string name;     ///< kept whole
    uint16_t number = 0;  ///< the number listed beside the name, 0-65535
  };
  Entry entries[256];         ///< the first `listed` in file order
  int listed = 0;             ///< entries filled from the file (at most 256)
  bool standardForm = false;  ///< the count line gave one less than the pairs listed
  char boardId[9] = {};       ///< the board's ID: line 5 of the file, behind its comma

  /// Name at position n (0-255); the empty name beyond the listed ones.
  const std::string& byPosition(int n) const;
  /// Name of the first listed entry whose number is n, both taken in 16 bits; nullptr when
  /// none bears it.
  const std::string* byNumber(int n) const;
};

/// A body longer than the body area: its text read from the message file in pieces as the
/// writer takes them. The pieces hold no NUL and the last does not end in a blank or mark.
struct BodyPieces {
  virtual ~BodyPieces() = default;
  /// The next piece of the text; false after the last one.
  virtual bool next(const char*& text, size_t& length) = 0;
};

/// One reply as the reader hands it to a writer.
struct ReplyMessage {
  unsigned char status = 0;          ///< header byte 0
  char to[26] = {};                  ///< headerFieldText of the header's To field
  char subject[26] = {};             ///< headerFieldText of its Subject field
  uint8_t conference = 0;            ///< its conference byte (123)
  unsigned char conferenceHigh = 0;  ///< byte 124: a QWK reader's high half, or blank
  /// The body text when it fits the body area: its `bodyLength` bytes, no NUL inside, no
  /// trailing blanks or 0xE3; not NUL-ended, and held only until writeReply returns.
  const char* body = "";
  size_t bodyLength = 0;
  /// A longer body in pieces (body is then empty), to be written with the overload of
  /// writeBodyLines that takes them.
  BodyPieces* longBody = nullptr;
};

/// The writer of one output format.
struct ReplyWriter {
  virtual ~ReplyWriter() = default;
  /// Written once, right after the output file is opened.
  virtual void writeOpening(host::OutFile& out) = 0;
  /// Writes one reply, in the order of the message file.
  virtual void writeReply(const ReplyMessage& reply, host::OutFile& out) = 0;
};

/// The text of a fixed header field: up to its first NUL, right-trimmed, at most `width`.
void headerFieldText(const char* field, int width, char* text /* width+1 */);

/// Writes the text of each body line; lets a writer change a line that would read as its own
/// control line. A line is what stands between two line ends of the output file, so a LF
/// byte of the body (written as it is) ends a line too. A line longer than a piece of its
/// body comes in several calls of `text`, and a filter that decides by the line's beginning
/// holds back what it needs, however long that is.
struct LineFilter {
  virtual ~LineFilter() = default;
  /// Writes the next piece of the current line's text.
  virtual void text(const char* piece, size_t length, host::OutFile& out) = 0;
  /// The current line's text is complete; its line end, if any, follows.
  virtual void endLine(host::OutFile& out) = 0;
};

/// Writes a body as lines, piece by piece: 0xE3 marks after the first other byte give line
/// ends; no line end after the last byte. A line may run across pieces.
class BodyLineWriter {
 public:
  /// Writes into `out`, each line's text through `filter` when given.
  explicit BodyLineWriter(host::OutFile& out, LineFilter* filter = nullptr)
      : out_(out), filter_(filter) {}
  /// Writes the next piece of the body.
  void write(const char* text, size_t length);
  /// The body has ended.
  void finish();

 private:
  host::OutFile& out_;
  LineFilter* filter_;
  bool started_ = false;  // a byte other than a mark has been written
};

/// Writes a whole body, or a long one's pieces, as BodyLineWriter does.
void writeBodyLines(const char* body, size_t length, host::OutFile& out,
                    LineFilter* filter = nullptr);
void writeBodyLines(BodyPieces& body, host::OutFile& out, LineFilter* filter = nullptr);

/// Bytes of the body area: bodies of up to one byte less are read whole, longer ones are
/// measured and then read through it in pieces.
constexpr size_t kBodyArea = 16384;

/// Reads the conference list of CONTROL.DAT (opened in text mode) into `table`, printing
/// each name on the console. The count line may give the number of conferences (Kestrel's
/// layout) or that number less one (the standard layout): a pair beyond the count, whose
/// number line holds a number alone, is taken as the standard form's last conference.
void readConferenceList(host::InFile& control, ConferenceTable& table, host::Console& console);

/// The board ID a reply packet's message file names: the first word of its first block, at
/// most 8 characters (empty for none).
void replyBoardId(const unsigned char* block, size_t length, char id[9]);

/// Walks the replies of an open message file (raw) and hands each to the writer, showing
/// the running count. A block count below 1 counts as 1 (no body, the next header right
/// behind). Stops early once a write to `out` has failed. Gives the number of replies.
/// `bodyArea` sets the body area's size (2 at the least).
int walkReplies(host::InFile& messages, ReplyWriter& writer, host::OutFile& out, Screen& screen,
                size_t bodyArea = kBodyArea);

/// Paths of one reply run, as the frame resolved them.
struct ReplyRun {
  const char* outputPath;
  const char* baseName;
  /// Told when the board ID of the message file's first block is not the mail packet's.
  std::function<void(const char* replyBoard, const char* mailBoard)> boardMismatch = nullptr;
  /// Told, after the failure's line, the system's reason (an errno value) when the output
  /// cannot be created.
  std::function<void(int error)> outputNotCreated = nullptr;
  /// Told when the whole output cannot replace the earlier one (its sync or rename failed).
  std::function<void(int error)> outputNotReplaced = nullptr;
  /// Told once when the output's scratch file waits a second for other runs (see
  /// host::ScratchBeside::waiting).
  std::function<void()> waitingForOutputDir = nullptr;
};

/// The message file that the reply packet holds: <base name>.MSG.
std::string messageFileName(const ReplyRun& run);

/// The files that the two packets unpack for a run (the message file, CONTROL.DAT): removed
/// when the guard is made, so that yesterday's are never read when today's packets cannot be
/// unpacked, and again when it goes, however the run ends.
class ReplyFiles {
 public:
  /// Removes the run's reply files from the current directory of `files`.
  ReplyFiles(const ReplyRun& run, host::FileSystem& files);
  ~ReplyFiles();
  ReplyFiles(const ReplyFiles&) = delete;
  ReplyFiles& operator=(const ReplyFiles&) = delete;

 private:
  void remove();
  const std::string messages_;
  host::FileSystem& files_;
};

/// Reads the conference list of the CONTROL.DAT in WORK into `table`, printing each name;
/// fails (ReplyStatus::kControlFile) when it cannot be opened or read.
void readControlFile(ConferenceTable& table, Screen& screen, host::FileSystem& files);

/// The reply run inside WORK, once the conference list is in `table`, on the message file
/// unpacked there: the output file and the walk (the unpacked files are the caller's, see
/// ReplyFiles). Failures delete what belongs to them, print their message and throw
/// RunFailure (ReplyStatus). Its files go through `files`.
void runReplyReader(const ReplyRun& run, const ConferenceTable& table, ReplyWriter& writer,
                    Screen& screen, host::FileSystem& files);
