#include "dorpack/door_capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "dorpack/status.h"
#include "host/fast_scan.h"
#include "packet/packet_writer.h"

namespace {

/// One read takes at most 79 bytes of the capture.
constexpr int16_t kLineSize = 80;
/// Lines of a message held before its body is streamed: its four header lines and the
/// unused one must be among them.
constexpr size_t kFewestTableLines = 8;
/// Conferences a packet can address: the conference byte holds positions 0-255.
constexpr int kMaxConferences = 256;
/// Room for the date text of CONTROL.DAT.
constexpr size_t kDateTextWidth = 21;
/// Conference of the messages that stand before the first area line. Position 0 is the
/// conference the door's reply script starts in, and the reply writer treats this name as
/// the one conference that is not echoed.
constexpr std::string_view kNoAreaConference = "Main Board";

constexpr std::string_view kAreaMark = "** Mail Area:";
constexpr std::string_view kEndMark = "** Messages Captured:";
constexpr std::string_view kEchoMark = "(Echo)";
constexpr std::string_view kReferMark = "Refer:";
constexpr std::string_view kReadMark = "Read: Y";
constexpr std::string_view kPrivateMark = "Status: R";
constexpr unsigned char kClosingByte = 0xFF;

/// Message lines before the body: four header lines and one unused line.
constexpr size_t kHeaderLines = 5;

struct Line {
  char text[kLineSize];
  size_t length;
  bool marked;  ///< false when the line holds no '*', with which both marks begin
  std::string_view view() const { return {text, length}; }
};

/// Finds in text[0, n) the first CR or NUL (`end`, left as is when none) and whether a '*'
/// stands before it.
void scanLine(const char* text, size_t n, size_t& end, bool& star) {
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r' || text[i] == '\0') {
      end = i;
      return;
    }
    star |= text[i] == '*';
  }
}

/// readLine on the raw capture with size 80, also giving the line's length and whether it
/// can hold a '*': one read takes at most 79 bytes up to the first LF, and the line ends at its
/// first CR, else at that LF. A NUL byte ends the line's text, as it ends every string the
/// writer is handed. False at the end of the capture.
bool readDoorLine(Line& line, host::InFile& capture) {
  // Where a whole slot's worth of bytes stands in the buffer (all but one line in 64 KiB),
  // the line is copied and read in one pass. Any '*' of the bytes copied marks the line: a
  // star behind its end only costs the search for the marks, which looks at its text alone.
  static_assert(kLineSize == host::kSlotSize);
  size_t buffered;
  const unsigned char* in = capture.peek(buffered);
  if (buffered >= host::kSlotSize) {
    host::SlotLine found = host::takeSlotLine(in, reinterpret_cast<unsigned char*>(line.text));
    capture.advance(found.taken);
    line.text[found.end] = '\0';
    line.length = found.end;
    line.marked = found.starred;
    return true;
  }
  size_t n = capture.readUntilNewline(line.text, kLineSize - 1);
  if (n == 0) return false;
  // The only LF a read can hold is its last byte, so the line ends at its first CR or NUL,
  // else before that LF.
  if (line.text[n - 1] == '\n') --n;
  size_t end = n;
  bool star = false;
  scanLine(line.text, n, end, star);
  line.text[end] = '\0';
  line.length = end;
  line.marked = star;
  return true;
}

bool contains(std::string_view line, std::string_view mark) {
  return line.find(mark) != std::string_view::npos;
}

/// The text after the line's first colon, less the one character right after it.
std::string_view colonValue(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon + 2 >= line.size()) return {};
  return line.substr(colon + 2);
}

/// Columns first..last of the line, ended early by the line's end or by `stop` when the
/// field contains that column.
std::string_view fieldBetween(const Line* line, size_t first, size_t last,
                              size_t stop = std::string_view::npos) {
  if (!line) return {};
  size_t end = std::min(last + 1, line->length);
  if (stop >= first && stop <= last) end = std::min(end, stop);
  if (first >= end) return {};
  return std::string_view(line->text + first, end - first);
}

/// The lines of the message being gathered, in slots reused for every message. A message
/// with more lines than the table holds is handed over in pieces, so that every line of a
/// long message is kept in the same room. The slots are made as the longest message so far
/// needs them, up to the table's size: most captures never need all of it.
class MessageLineTable {
 public:
  explicit MessageLineTable(size_t lines) : slots_(lines) {}

  /// True when the next line has no slot: the held lines are to be handed over.
  bool full() {
    if (lineCount < made_) return false;
    if (made_ < slots_) grow();
    return lineCount == made_;
  }
  /// The slot behind the held lines; full() was false.
  Line& next() { return lines_[lineCount]; }
  const Line* line(size_t n) const { return n < lineCount ? &lines_[n] : nullptr; }
  /// A held line, n < lineCount.
  const Line& at(size_t n) const { return lines_[n]; }

  size_t lineCount = 0;

 private:
  /// Twice the slots, the held lines moved along; views of them are taken anew at each hand
  /// over, so none points into the old slots.
  void grow() {
    size_t made = std::min(slots_, std::max<size_t>(2 * made_, kFirstSlots));
    // The slots are not cleared: every line is read into its slot before it is looked at.
    std::unique_ptr<Line[]> more(new Line[made]);
    std::copy(lines_.get(), lines_.get() + lineCount, more.get());
    lines_ = std::move(more);
    made_ = made;
  }

  static constexpr size_t kFirstSlots = 16;
  std::unique_ptr<Line[]> lines_;
  size_t made_ = 0;
  size_t slots_;
};

/// Views of the held lines from the `from`th on, in `views`, which grows with the longest run
/// of lines handed over, up to the table's size.
const std::string_view* viewsFrom(const MessageLineTable& table, size_t from,
                                  std::vector<std::string_view>& views) {
  if (table.lineCount > from && views.size() < table.lineCount - from)
    views.resize(table.lineCount - from);
  for (size_t n = from; n < table.lineCount; ++n) views[n - from] = table.at(n).view();
  return views.data();
}

/// Cuts the fields out of the held lines; the body lines are views in `body`.
MessageFields takeMessage(const MessageLineTable& table, std::vector<std::string_view>& body) {
  const Line* first = table.line(0);
  const Line* second = table.line(1);
  const Line* third = table.line(2);
  const Line* fourth = table.line(3);
  size_t echo = first ? first->view().find(kEchoMark) : std::string_view::npos;

  MessageFields fields;
  fields.dateText = fieldBetween(first, 6, 13, echo);
  fields.timeText = fieldBetween(first, 16, 20, echo);
  fields.numberText = fieldBetween(first, 44, 50, echo);
  fields.toText = fieldBetween(second, 6, 30);
  if (second && contains(second->view(), kReferMark))
    fields.referenceText = fieldBetween(second, 44, 50);
  fields.fromText = fieldBetween(third, 6, 30);
  fields.isRead = third && contains(third->view(), kReadMark);
  fields.subjectText = fieldBetween(fourth, 6, 30);
  fields.isPrivate = fourth && contains(fourth->view(), kPrivateMark);

  fields.bodyLines = viewsFrom(table, kHeaderLines, body);
  fields.bodyLineCount = table.lineCount > kHeaderLines ? table.lineCount - kHeaderLines : 0;
  fields.bodyInSlots = true;  // every line is read into a slot of its own
  return fields;
}

/// The message being gathered, as far as the writer has it.
struct MessageStream {
  PacketWriter& writer;
  MessageLineTable& table;
  std::vector<std::string_view>& body;
  bool streaming = false;  // its header and first lines are with the writer

  /// Hands the lines of a full table to the writer and empties it.
  void spill() {
    if (streaming) {
      writer.addBodyLines(viewsFrom(table, 0, body), table.lineCount);
    } else {
      writer.beginMessage(takeMessage(table, body));
      streaming = true;
    }
    table.lineCount = 0;
  }
  /// Hands the message over, closed by its closing line.
  void close() {
    if (streaming) {
      writer.addBodyLines(viewsFrom(table, 0, body), table.lineCount);
      writer.endMessage();
    } else {
      writer.addMessage(takeMessage(table, body));
    }
    streaming = false;
    table.lineCount = 0;
  }
  /// Forgets the lines gathered, and takes back what the writer has of them.
  void drop() {
    if (streaming) writer.dropMessage();
    streaming = false;
    table.lineCount = 0;
  }
};

}  // namespace

void convertDoorCapture(host::InFile& capture, const char* baseName, const char* userName,
                        Screen& screen, host::FileSystem& files, const PacketLimits& limits,
                        QwkLayout layout) {
  PacketWriter writer(kDoorProfile, userName, screen, files, limits.messageBlocks, layout);
  writer.openPacket();

  char boardName[kLineSize] = {};
  char dateText[kDateTextWidth + 1] = {};
  Line opening;
  for (int n = 1; n <= 4 && readDoorLine(opening, capture); ++n) {
    std::string_view value = colonValue(opening.view());
    if (n == 2) {
      value = value.substr(0, kDateTextWidth);
      value.copy(dateText, value.size());
    } else if (n == 3) {
      value.copy(boardName, value.size());
    }
  }
  screen.showBanner();

  size_t tableLines = std::max(limits.tableLines, kFewestTableLines);
  MessageLineTable table(tableLines);
  std::vector<std::string_view> body;
  MessageStream message{writer, table, body};
  int conferences = 0;
  Line passedOver;
  for (;;) {
    if (table.full()) message.spill();
    Line& line = table.next();
    if (!readDoorLine(line, capture)) break;
    std::string_view text = line.view();
    // Most lines hold no '*', which rules out both marks at once.
    if (line.marked && contains(text, kAreaMark)) {
      if (conferences == kMaxConferences) {
        char captureName[16];
        std::snprintf(captureName, sizeof captureName, "%s.TXT", baseName);
        failRun(screen, DorpackStatus::kTooManyAreas, "File %s holds more than 256 mail areas\n",
                captureName);
      }
      // The lines of an unfinished message are dropped; it was only begun in the writer.
      message.drop();
      writer.startConference(colonValue(text), 0);
      ++conferences;
      readDoorLine(passedOver, capture);
    } else if (line.marked && text.size() > 1 && text.find(kEndMark, 1) != std::string_view::npos) {
      break;
    } else if (text.empty() || static_cast<unsigned char>(text[0]) != kClosingByte) {
      ++table.lineCount;
    } else {
      if (conferences == 0) {
        writer.startConference(kNoAreaConference, 0);
        ++conferences;
      }
      message.close();
    }
  }
  // A message without its closing line is not handed over.
  message.drop();
  writer.closePacket(boardName, dateText, baseName);
}
