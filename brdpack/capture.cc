#include "brdpack/capture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "brdpack/status.h"
#include "common/text.h"
#include "host/fast_scan.h"
#include "packet/message_stream.h"
#include "packet/packet_writer.h"

namespace {

// The producer text of BRDPACK's packets; trailing blank lines of a body are dropped, and the
// board's conference numbers name the index files.
const PacketProfile kBoardProfile = {
    .producer = "Mail packet produced by BRDPACK",
    .numberByPosition = false,
    .trimTrailingBodyLines = true,
    .conferenceNameWidth = 0,
    .statuses = {.messages = BrdpackStatus::kMessagesFile,
                 .index = BrdpackStatus::kIndexFile,
                 .control = BrdpackStatus::kControlFile},
};

// Lines of a message before its body: five header lines and a separator.
constexpr size_t kHeaderLines = 6;

constexpr std::string_view kDateMark = "Date:";
constexpr size_t npos = std::string_view::npos;

bool startsMessage(std::string_view line) {
  return line.substr(0, kDateMark.size()) == kDateMark;
}

/// readLine on the capture, giving the length of the line's text, or -1 at the end: at most
/// 79 bytes up to the first LF, without the LF. A NUL byte ends the text, as it ends the
/// string the line is read into (the rest of that read is lost). A text-mode stream holds
/// no CR bytes to cut at.
long readBoardLine(char* slot, host::InFile& in) {
  return in.readLineText(slot, host::kSlotSize - 1);
}

/// The next line as readBoardLine reads it: where the capture's buffer holds it whole, left
/// there (`inSlot` false) until the message's lines are pinned, else read into the next slot
/// once they are, since the read may refill the buffer. False at the end.
bool nextBoardLine(host::InFile& in, MessageStream& message, std::string_view& line, bool& inSlot) {
  const unsigned char* text;
  long n = in.takeBufferedLine(text, host::kSlotSize - 1);
  inSlot = n < 0;
  if (inSlot) {
    message.pin();
    char* slot = message.nextSlot();
    n = readBoardLine(slot, in);
    if (n < 0) return false;
    line = {slot, static_cast<size_t>(n)};
    return true;
  }
  line = {reinterpret_cast<const char*>(text), static_cast<size_t>(n)};
  return true;
}

void keepLine(MessageStream& message, std::string_view line, bool inSlot) {
  if (inSlot)
    message.keep(line.size());
  else
    message.keepView(line);
}

// A capture whose read failed ends the run as one that cannot be opened: the packet would
// lack every message behind the failure.
void failIfCut(const host::InFile& capture, Screen& screen, const char* capturePath) {
  failIfReadFailed(capture, screen, BrdpackStatus::kCaptureNotOpened,
                   "Error openning the file %s\n", capturePath);
}

bool holds(std::string_view line, std::string_view mark) {
  return host::findMark(line, mark) != npos;
}

/// The board's header lines, and the conference the messages go to: a change of the
/// conference line's name starts the next one.
struct BoardHeader : HeaderCutter {
  PacketWriter& writer;
  std::string conferenceName;
  bool haveConference = false;

  explicit BoardHeader(PacketWriter& writer) : writer(writer) {}

  void cutHeader(const LineTable& table, MessageFields& f) override {
    std::string_view line0 = table.line(0);
    size_t echo = host::findMark(line0, "(Echo)");
    f.dateText = cutField(line0, 6, 8, echo);
    f.timeText = cutField(line0, 16, 5, echo);
    // The first '/' in front of the "(Echo)" stop is one more stop for the number.
    size_t slash = line0.substr(0, echo).find('/');
    // Only a stop at or behind column 44 can cut it; the slash always stands before "(Echo)".
    size_t numberStop = npos;
    if (slash != npos && slash >= 44)
      numberStop = slash;
    else if (echo != npos && echo >= 44)
      numberStop = echo;
    f.numberText = cutField(line0, 44, 7, numberStop);

    std::string_view line1 = table.lineOrEmpty(1);
    f.toText = cutField(line1, 6, 25);
    if (holds(line1, "Refer#:")) f.referenceText = cutField(line1, 44, 7);
    std::string_view line2 = table.lineOrEmpty(2);
    f.fromText = cutField(line2, 6, 25);
    f.isRead = holds(line2, "Read: Y");
    std::string_view line3 = table.lineOrEmpty(3);
    f.subjectText = cutField(line3, 6, 25);
    f.isPrivate = holds(line3, "Status: R");

    // A message cut short before its conference line stays in the current conference.
    if (table.count() > 4) {
      std::string_view line4 = table.line(4);
      size_t paren = line4.find('(');
      std::string_view name = line4.substr(0, paren);
      while (!name.empty() && isTrailingBlank(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
      name = cutField(name, 6, name.size());
      if (!haveConference || name != conferenceName) {
        // Boards number their conferences 0-65535: the number's 16 bits, unsigned.
        uint16_t number =
            paren == npos ? 0 : static_cast<uint16_t>(leadingNumber(line4.substr(paren + 1)));
        writer.startConference(name, number);
        conferenceName.assign(name);
        haveConference = true;
      }
    } else if (!haveConference) {
      writer.startConference("", 0);
      conferenceName.clear();
      haveConference = true;
    }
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
  PacketWriter writer(kBoardProfile, userName, screen, files, limits.messageBlocks, layout);
  BoardHeader header(writer);
  MessageStream message(writer, limits, kHeaderLines, header);
  writer.openPacket();

  // The heading: the board name from column 3, and the date that ends at its last '-' + 2.
  char heading[host::kSlotSize] = {};
  readLine(heading, host::kSlotSize, capture);
  std::string dateText;
  char* dash = std::strrchr(heading, '-');
  if (dash && dash - heading >= 5) {
    char* date = dash - 5;
    dateText.assign(date, std::min<size_t>(8, std::strlen(date)));
    *date = '\0';
  }
  trimRight(heading);
  std::string_view boardName = std::strlen(heading) > 3 ? heading + 3 : "";

  char ignored[host::kSlotSize];
  readLine(ignored, host::kSlotSize, capture);
  screen.showBanner();

  std::string_view line;
  bool inSlot;
  for (;;) {
    if (!nextBoardLine(capture, message, line, inSlot)) {
      failIfCut(capture, screen, capturePath);
      failRun(screen, BrdpackStatus::kNoMessage, "File %s contains no messages!\n", capturePath);
    }
    if (startsMessage(line)) break;
  }
  keepLine(message, line, inSlot);

  // After the first message, a "Date:" line starts the next one only behind an empty line.
  bool blank = false;
  for (;;) {
    // Most lines lie whole in the buffer: taken in one loop, without the call for each.
    capture.takeBufferedLines(host::kSlotSize - 1, [&](const unsigned char* text, size_t n) {
      std::string_view buffered(reinterpret_cast<const char*>(text), n);
      if (blank && startsMessage(buffered)) {
        blank = false;
        message.finishBefore(buffered);
        return;
      }
      blank = n == 0;
      message.keepView(buffered);
    });
    if (!nextBoardLine(capture, message, line, inSlot)) {
      failIfCut(capture, screen, capturePath);
      break;
    }
    if (blank && startsMessage(line)) {
      blank = false;
      message.finishBefore(line);
      continue;
    }
    blank = line.empty();
    keepLine(message, line, inSlot);
  }
  message.finish();
  writer.closePacket(boardName, dateText, baseName);
}
