#include "dorpack/door_capture.h"

#include <cstdio>
#include <string_view>

#include "dorpack/status.h"
#include "host/fast_scan.h"
#include "packet/message_stream.h"
#include "packet/packet_writer.h"

namespace {

// The producer text of DORPACK's packets; conferences are numbered by position, and their
// names kept to 21 characters.
const PacketProfile kDoorProfile = {
    .producer = "Mail packet produced by DORPACK",
    .numberByPosition = true,
    .trimTrailingBodyLines = false,
    .conferenceNameWidth = 21,
    .statuses = {.messages = DorpackStatus::kMessagesFile,
                 .index = DorpackStatus::kIndexFile,
                 .control = DorpackStatus::kControlFile},
};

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

/// A line read from the door capture into a slot.
struct DoorLine {
  size_t length;
  bool marked;  ///< false when the line holds no '*', with which both marks begin
};

/// The next line as readDoorLine reads it, where a whole slot's worth of bytes stands in the
/// capture's buffer (all but a line or two in 64 KiB): read in one pass and left there, which
/// holds it until the buffer is refilled. Any '*' of the slot's bytes marks the line: a star
/// behind its end only costs the search for the marks, which looks at its text alone. False,
/// with nothing read, when fewer bytes are buffered.
bool bufferedDoorLine(host::InFile& capture, std::string_view& text, bool& marked) {
  size_t buffered;
  const unsigned char* in = capture.buffered(buffered);
  if (buffered < host::kSlotSize) return false;
  host::SlotLine found = host::findSlotLine(in);
  capture.advance(found.taken);
  text = {reinterpret_cast<const char*>(in), found.end};
  marked = found.starred;
  return true;
}

/// readLine on the raw capture with size 80 into the host::kSlotSize bytes at `slot`, also
/// giving the line's length and whether it can hold a '*': one read takes at most 79 bytes up
/// to the first LF, and the line ends at its first CR, else at that LF. A NUL byte ends the
/// line's text, as it ends every string the writer is handed. False at the end of the capture.
bool readDoorLine(char* slot, host::InFile& capture, DoorLine& line) {
  std::string_view text;
  if (bufferedDoorLine(capture, text, line.marked)) {
    text.copy(slot, text.size());
    slot[text.size()] = '\0';
    line.length = text.size();
    return true;
  }
  size_t n = capture.readUntilNewline(slot, host::kSlotSize - 1);
  if (n == 0) return false;
  // The only LF a read can hold is its last byte, so the line ends at its first CR or NUL,
  // else before that LF.
  if (slot[n - 1] == '\n') --n;
  size_t end = n;
  bool star = false;
  scanLine(slot, n, end, star);
  slot[end] = '\0';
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

/// The door's four header lines.
struct DoorHeader : HeaderCutter {
  void cutHeader(const LineTable& table, MessageFields& fields) override {
    std::string_view first = table.lineOrEmpty(0);
    std::string_view second = table.lineOrEmpty(1);
    std::string_view third = table.lineOrEmpty(2);
    std::string_view fourth = table.lineOrEmpty(3);
    size_t echo = first.find(kEchoMark);
    fields.dateText = cutField(first, 6, 8, echo);
    fields.timeText = cutField(first, 16, 5, echo);
    fields.numberText = cutField(first, 44, 7, echo);
    fields.toText = cutField(second, 6, 25);
    if (contains(second, kReferMark)) fields.referenceText = cutField(second, 44, 7);
    fields.fromText = cutField(third, 6, 25);
    fields.isRead = contains(third, kReadMark);
    fields.subjectText = cutField(fourth, 6, 25);
    fields.isPrivate = contains(fourth, kPrivateMark);
  }
};

}  // namespace

void convertDoorCapture(host::InFile& capture, const char* baseName, const char* userName,
                        Screen& screen, host::FileSystem& files, const PacketLimits& limits,
                        QwkLayout layout) {
  PacketWriter writer(kDoorProfile, userName, screen, files, limits.messageBlocks, layout);
  writer.openPacket();

  char boardName[host::kSlotSize] = {};
  char dateText[kDateTextWidth + 1] = {};
  char opening[host::kSlotSize];
  DoorLine read;
  for (int n = 1; n <= 4 && readDoorLine(opening, capture, read); ++n) {
    std::string_view value = colonValue({opening, read.length});
    if (n == 2) {
      value = value.substr(0, kDateTextWidth);
      value.copy(dateText, value.size());
    } else if (n == 3) {
      value.copy(boardName, value.size());
    }
  }
  screen.showBanner();

  DoorHeader header;
  MessageStream message(writer, limits, kHeaderLines, header);
  int conferences = 0;
  char passedOver[host::kSlotSize];
  char captureName[16];
  std::snprintf(captureName, sizeof captureName, "%s.TXT", baseName);
  for (;;) {
    // A line is left in the capture's buffer until it is written; the lines held are moved
    // into their slots before a read that may refill it.
    std::string_view text;
    bool inSlot = !bufferedDoorLine(capture, text, read.marked);
    if (inSlot) {
      message.pin();
      char* line = message.nextSlot();
      if (!readDoorLine(line, capture, read)) {
        // A read that failed ends the capture text short: the run ends as for one that
        // cannot be opened.
        failIfReadFailed(capture, screen, DorpackStatus::kCaptureNotOpened,
                         "Error openning the file %s\n", captureName);
        break;
      }
      text = {line, read.length};
    }
    // Most lines hold no '*', which rules out both marks at once.
    if (read.marked && contains(text, kAreaMark)) {
      if (conferences == kMaxConferences) {
        failRun(screen, DorpackStatus::kTooManyAreas, "File %s holds more than 256 mail areas\n",
                captureName);
      }
      // The lines of an unfinished message are dropped; it was only begun in the writer.
      message.drop();
      writer.startConference(colonValue(text), 0);
      ++conferences;
      readDoorLine(passedOver, capture, read);
    } else if (read.marked && text.size() > 1 && text.find(kEndMark, 1) != std::string_view::npos) {
      break;
    } else if (text.empty() || static_cast<unsigned char>(text[0]) != kClosingByte) {
      if (inSlot)
        message.keep(text.size());
      else
        message.keepView(text);
    } else {
      if (conferences == 0) {
        writer.startConference(kNoAreaConference, 0);
        ++conferences;
      }
      message.finish();
    }
  }
  // A message without its closing line is not handed over.
  message.drop();
  writer.closePacket(boardName, dateText, baseName);
}
