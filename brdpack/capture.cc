#include "brdpack/capture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brdpack/status.h"
#include "common/text.h"
#include "packet/packet_writer.h"

namespace {

// A capture line is read into 80 bytes: longer lines of the file come as several lines.
constexpr int16_t kLineBuffer = 80;
// Lines of a message held before its body is streamed: its five header lines and the
// separator must be among them.
constexpr size_t kFewestTableLines = 8;

constexpr std::string_view kDateMark = "Date:";
constexpr size_t npos = std::string_view::npos;

bool startsMessage(std::string_view line) {
  return line.substr(0, kDateMark.size()) == kDateMark;
}

/// The lines of the message being read, each in a slot of kLineBuffer bytes, reused from
/// message to message. A message with more lines than the table holds is handed over in
/// pieces (CaptureConverter::spill). The slots are made as the longest message so far needs
/// them, up to the table's size: most captures never need all of it.
class LineTable {
 public:
  explicit LineTable(size_t lines) : size_(lines) { grow(); }

  size_t count() const { return count_; }
  /// True when the next line has no slot: the held lines are to be handed over.
  bool full() {
    if (count_ < made_) return false;
    if (made_ < size_) grow();
    return count_ == made_;
  }
  std::string_view line(size_t i) const { return lines_[i]; }
  /// The lines from the `i`th on, which stay in place until the next read.
  const std::string_view* linesFrom(size_t i) const {
    return i < count_ ? lines_.data() + i : nullptr;
  }
  /// The slot behind the last line, to read the next line into; full() was false.
  char* next() { return slot(count_); }
  /// Keeps the line of `n` characters just read into next().
  void keepNext(size_t n) {
    lines_[count_] = {slot(count_), n};
    ++count_;
  }
  /// Makes the line of `n` characters in next() the first line of a fresh message.
  void restartWithNext(size_t n) {
    if (count_ > 0) std::memcpy(slot(0), slot(count_), n + 1);
    lines_[0] = {slot(0), n};
    count_ = 1;
  }
  void clear() { count_ = 0; }

 private:
  char* slot(size_t i) { return slots_.get() + i * kLineBuffer; }

  /// Twice the slots, the held lines moved along and their views with them.
  void grow() {
    size_t made = std::min(size_, std::max<size_t>(2 * made_, kFirstSlots));
    // The slots are not cleared: every line is read into its slot before it is looked at.
    std::unique_ptr<char[]> more(new char[made * kLineBuffer]());
    if (count_ > 0) std::memcpy(more.get(), slots_.get(), count_ * kLineBuffer);
    slots_ = std::move(more);
    lines_.resize(made);
    for (size_t i = 0; i < count_; ++i) lines_[i] = {slot(i), lines_[i].size()};
    made_ = made;
  }

  static constexpr size_t kFirstSlots = 16;
  std::unique_ptr<char[]> slots_;
  size_t made_ = 0;
  size_t size_;
  std::vector<std::string_view> lines_;
  size_t count_ = 0;
};

/// The text of a fixed-column field: `width` characters from `start`, ending early at the
/// line's end and at `stop` when the field contains that column.
std::string_view fieldOfWidth(std::string_view line, size_t start, size_t width,
                              size_t stop = npos) {
  if (start >= line.size()) return {};
  size_t end = std::min(start + width, line.size());
  if (stop != npos && stop >= start && stop < end) end = stop;
  return line.substr(start, end - start);
}

/// readLine on the capture, giving the length of the line's text, or -1 at the end: at most
/// 79 bytes up to the first LF, without the LF. A NUL byte ends the text, as it ends the
/// string the line is read into (the rest of that read is lost). A text-mode stream holds
/// no CR bytes to cut at.
long readBoardLine(char* buf, host::InFile& in) {
  return in.readLineText(buf, kLineBuffer - 1);
}

bool holds(std::string_view line, std::string_view mark) {
  return line.find(mark) != npos;
}

/// The decimal number at the start of `text`: leading blanks, one sign, digits; 0 without
/// digits. Kept as a 16-bit value, as the conference table holds it.
int16_t conferenceNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFFFu;
  if (negative) value = (0x10000u - value) & 0xFFFFu;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

/// Everything of one conversion that lives from message to message.
struct CaptureConverter {
  PacketWriter writer;
  LineTable table;
  std::string conferenceName;
  bool haveConference = false;
  bool streaming = false;  // the message's header and first lines are with the writer

  CaptureConverter(const char* userName, Screen& screen, host::FileSystem& files,
                   const PacketLimits& limits, QwkLayout layout)
      : writer(kBoardProfile, userName, screen, files, limits.messageBlocks, layout),
        table(std::max(limits.tableLines, kFewestTableLines)) {}

  std::string_view lineOrEmpty(size_t i) const {
    return i < table.count() ? table.line(i) : std::string_view();
  }

  /// The header fields and body lines of the message in the table, changing conference
  /// when its name changes.
  MessageFields takeMessage() {
    MessageFields f;
    std::string_view line0 = table.line(0);
    size_t echo = line0.find("(Echo)");
    f.dateText = fieldOfWidth(line0, 6, 8, echo);
    f.timeText = fieldOfWidth(line0, 16, 5, echo);
    // The first '/' in front of the "(Echo)" stop is one more stop for the number.
    size_t slash = line0.substr(0, echo).find('/');
    // Only a stop at or behind column 44 can cut it; the slash always stands before "(Echo)".
    size_t numberStop = npos;
    if (slash != npos && slash >= 44)
      numberStop = slash;
    else if (echo != npos && echo >= 44)
      numberStop = echo;
    f.numberText = fieldOfWidth(line0, 44, 7, numberStop);

    std::string_view line1 = lineOrEmpty(1);
    f.toText = fieldOfWidth(line1, 6, 25);
    if (holds(line1, "Refer#:")) f.referenceText = fieldOfWidth(line1, 44, 7);
    std::string_view line2 = lineOrEmpty(2);
    f.fromText = fieldOfWidth(line2, 6, 25);
    f.isRead = holds(line2, "Read: Y");
    std::string_view line3 = lineOrEmpty(3);
    f.subjectText = fieldOfWidth(line3, 6, 25);
    f.isPrivate = holds(line3, "Status: R");

    // A message cut short before its conference line stays in the current conference.
    if (table.count() > 4) {
      std::string_view line4 = table.line(4);
      size_t paren = line4.find('(');
      std::string_view name = line4.substr(0, paren);
      while (!name.empty() && isTrailingBlank(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
      name = fieldOfWidth(name, 6, name.size());
      if (!haveConference || name != conferenceName) {
        int16_t number = paren == npos ? 0 : conferenceNumber(line4.substr(paren + 1));
        writer.startConference(name, number);
        conferenceName.assign(name);
        haveConference = true;
      }
    } else if (!haveConference) {
      writer.startConference("", 0);
      conferenceName.clear();
      haveConference = true;
    }

    f.bodyLines = table.linesFrom(6);
    f.bodyLineCount = table.count() > 6 ? table.count() - 6 : 0;
    f.bodyInSlots = true;  // every line is read into a slot of its own
    return f;
  }

  /// Hands the lines of a full table to the writer and empties it: a message of any length
  /// is read in the same room.
  void spill() {
    if (streaming) {
      writer.addBodyLines(table.linesFrom(0), table.count());
    } else {
      writer.beginMessage(takeMessage());
      streaming = true;
    }
    table.clear();
  }

  /// Hands the message over whole, or its last lines when it is being streamed.
  void finishMessage() {
    if (!streaming) return writer.addMessage(takeMessage());
    writer.addBodyLines(table.linesFrom(0), table.count());
    writer.endMessage();
    streaming = false;
  }
};

}  // namespace

void convertCapture(const char* capturePath, const char* baseName, const char* userName,
                    Screen& screen, host::FileSystem& files, QwkLayout layout) {
  host::InFile capture;
  if (!files.openIn(capturePath, host::FileMode::Text, capture))
    failRun(screen, BrdpackStatus::kCaptureNotOpened, "Error openning the file %s\n", capturePath);
  convertCaptureStream(capture, capturePath, baseName, userName, screen, files, PacketLimits(),
                       layout);
}

void convertCaptureStream(host::InFile& capture, const char* capturePath, const char* baseName,
                          const char* userName, Screen& screen, host::FileSystem& files,
                          const PacketLimits& limits, QwkLayout layout) {
  CaptureConverter c(userName, screen, files, limits, layout);
  c.writer.openPacket();

  // The heading: the board name from column 3, and the date that ends at its last '-' + 2.
  char heading[kLineBuffer] = {};
  readLine(heading, kLineBuffer, capture);
  std::string dateText;
  char* dash = std::strrchr(heading, '-');
  if (dash && dash - heading >= 5) {
    char* date = dash - 5;
    dateText.assign(date, std::min<size_t>(8, std::strlen(date)));
    *date = '\0';
  }
  trimRight(heading);
  std::string_view boardName = std::strlen(heading) > 3 ? heading + 3 : "";

  char ignored[kLineBuffer];
  readLine(ignored, kLineBuffer, capture);
  screen.showBanner();

  long n;
  for (;;) {
    char* line = c.table.next();
    n = readBoardLine(line, capture);
    if (n < 0)
      failRun(screen, BrdpackStatus::kNoMessage, "File %s contains no messages!\n", capturePath);
    if (startsMessage({line, static_cast<size_t>(n)})) break;
  }
  c.table.keepNext(static_cast<size_t>(n));

  // After the first message, a "Date:" line starts the next one only behind an empty line.
  bool blank = false;
  for (;;) {
    if (c.table.full()) c.spill();
    char* line = c.table.next();
    n = readBoardLine(line, capture);
    if (n < 0) break;
    size_t length = static_cast<size_t>(n);
    if (blank && startsMessage({line, length})) {
      blank = false;
      c.finishMessage();
      c.table.restartWithNext(length);
      continue;
    }
    blank = length == 0;
    c.table.keepNext(length);
  }
  c.finishMessage();
  c.writer.closePacket(boardName, dateText, baseName);
}
