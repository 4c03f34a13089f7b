#include "reply/reply_reader.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/interrupted.h"
#include "common/paths.h"
#include "common/text.h"
#include "host/fast_scan.h"
#include "host/scratch_output.h"
#include "reply/status.h"

namespace {

const std::string kNoName;

// CONTROL.DAT is read in lines of at most 127 characters; a longer line counts as several.
constexpr int16_t kLineArea = 128;
// Lines of CONTROL.DAT before the one that holds the conference count.
constexpr int kLinesBeforeCount = 10;
// Line 5 of CONTROL.DAT, counted from 0: "serial,board ID".
constexpr int kBoardIdLine = 4;

bool isSpace(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The length of the text without its trailing blanks and marks.
size_t withoutTrailingBlanks(const char* text, size_t n) {
  n = host::withoutBlankGroups(text, n);  // the last block is mostly padding blanks
  while (n > 0 && isTrailingBlank(static_cast<unsigned char>(text[n - 1]))) --n;
  return n;
}

// The length of the body text: cut at its first NUL, trailing blanks and 0xE3 marks removed.
size_t bodyText(const char* body, size_t n) {
  if (const void* nul = std::memchr(body, '\0', n)) n = static_cast<const char*>(nul) - body;
  return withoutTrailingBlanks(body, n);
}

// The text length of a body too long for the area, by the same rule: its `bytes` (fewer
// when the file ends first) are looked at ahead of the reads, one area at a time.
uint64_t longBodyText(host::InFile& in, uint64_t bytes, char* area, size_t size) {
  const uint64_t start = in.offset();
  uint64_t text = 0;
  for (uint64_t at = 0; at < bytes;) {
    size_t want = bytes - at < size ? static_cast<size_t>(bytes - at) : size;
    size_t got = in.readAt(start + at, area, want);
    const void* nul = std::memchr(area, '\0', got);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - area) : got;
    if (size_t kept = withoutTrailingBlanks(area, n)) text = at + kept;
    if (nul || got < want) break;
    at += got;
  }
  return text;
}

// The pieces of a long body's text, read through the area as the writer asks for them.
struct LongBody : BodyPieces {
  LongBody(host::InFile& in, char* area, size_t size, uint64_t text)
      : in(in), area(area), size(size), left(text) {}

  bool next(const char*& text, size_t& length) override {
    size_t want = left < size ? static_cast<size_t>(left) : size;
    size_t got = want > 0 ? in.read(area, want) : 0;
    read += got;
    left = got < want ? 0 : left - got;
    text = area;
    length = got;
    return got > 0;
  }

  host::InFile& in;
  char* area;
  size_t size;
  uint64_t left;      // text bytes not yet read
  uint64_t read = 0;  // bytes of the body read so far
};

// True for a line that holds a decimal number and nothing else: blanks around it, an optional
// sign, at least one digit.
bool isNumberLine(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (isSpace(*p)) ++p;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') ++p;
  while (isSpace(*p)) ++p;
  return *p == '\0';
}

// The first 0xE3 mark or LF byte at or after `p`, or `end`.
const char* findLineEnd(const char* p, const char* end) {
  return host::findEither(p, end, 0xE3, '\n');
}

}  // namespace

const std::string& ConferenceTable::byPosition(int n) const {
  if (n < 0 || n >= 256 || n >= listed) return kNoName;
  return entries[n].name;
}

const std::string* ConferenceTable::byNumber(int n) const {
  for (int i = 0; i < listed; ++i) {
    if (entries[i].number == static_cast<uint16_t>(n)) return &entries[i].name;
  }
  return nullptr;
}

void headerFieldText(const char* field, int width, char* text) {
  const void* nul = std::memchr(field, '\0', static_cast<size_t>(width));
  size_t n =
      nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : static_cast<size_t>(width);
  while (n > 0 && isTrailingBlank(static_cast<unsigned char>(field[n - 1]))) --n;
  std::memcpy(text, field, n);
  text[n] = '\0';
}

void BodyLineWriter::write(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  if (!started_) {
    // Marks before the first other byte give nothing.
    while (p < end && static_cast<unsigned char>(*p) == 0xE3) ++p;
    if (p == end) return;
    started_ = true;
  }
  if (!filter_) {
    // Without a filter the lines need not be cut out: the file takes each mark as a line end.
    out_.writeLines(p, static_cast<size_t>(end - p), 0xE3);
    return;
  }
  for (;;) {
    // A LF byte of the body is written as it is and ends a line of the output too.
    const char* stop = findLineEnd(p, end);
    if (stop > p) filter_->text(p, static_cast<size_t>(stop - p), out_);
    if (stop == end) return;
    filter_->endLine(out_);
    out_.put('\n');
    p = stop + 1;
  }
}

void BodyLineWriter::finish() {
  if (started_ && filter_) filter_->endLine(out_);
}

void writeBodyLines(const char* body, size_t length, host::OutFile& out, LineFilter* filter) {
  BodyLineWriter lines(out, filter);
  lines.write(body, length);
  lines.finish();
}

void writeBodyLines(BodyPieces& body, host::OutFile& out, LineFilter* filter) {
  BodyLineWriter lines(out, filter);
  const char* text;
  size_t length;
  while (body.next(text, length)) lines.write(text, length);
  lines.finish();
}

void readConferenceList(host::InFile& control, ConferenceTable& table, host::Console& console) {
  // A read past the end leaves the area as it was: the last line read counts again.
  char line[kLineArea] = {};
  table.boardId[0] = '\0';
  table.standardForm = false;
  for (int i = 0; i <= kLinesBeforeCount; ++i) {
    readLine(line, kLineArea, control);
    if (i == kBoardIdLine) {
      // "serial,ID": the ID behind the comma, blanks around it dropped.
      const char* id = std::strchr(line, ',');
      id = id ? id + 1 : line + std::strlen(line);
      while (*id == ' ') ++id;
      size_t n = 0;
      while (n < 8 && id[n] != '\0' && id[n] != ' ') ++n;
      std::memcpy(table.boardId, id, n);
      table.boardId[n] = '\0';
    }
  }
  int count = leadingNumber(line);
  // The count line is N in Kestrel's layout and N - 1 in the standard one, with N pairs of
  // lines (number, name) behind it either way. After `count` pairs, a further line that is
  // a number alone, with a line after it, is the standard form's last pair; anything else
  // there (the end of the file, or the file names some boards list next, such as HELLO,
  // NEWS and GOODBYE) means Kestrel's form. A count line that is not a number alone lists
  // `count` pairs as before.
  bool mayBeStandard = count >= 0 && isNumberLine(line);
  // The table holds 256 conferences; the names listed beyond them are not read, as nothing
  // behind the list is.
  table.listed = count < 0 ? 0 : count < 256 ? count : 256;
  for (int i = 0; i < table.listed; ++i) {
    readLine(line, kLineArea, control);
    table.entries[i].number = static_cast<uint16_t>(leadingNumber(line));
    readLine(line, kLineArea, control);
    table.entries[i].name = line;  // into the capacity an earlier list left
    console.printf("%s\n", line);
  }
  if (mayBeStandard && table.listed < 256 && readLine(line, kLineArea, control) &&
      isNumberLine(line)) {
    uint16_t number = static_cast<uint16_t>(leadingNumber(line));
    if (readLine(line, kLineArea, control)) {
      ConferenceTable::Entry& last = table.entries[table.listed++];
      last.number = number;
      last.name = line;
      table.standardForm = true;
      console.printf("%s\n", line);
    }
  }
  for (int i = table.listed; i < 256; ++i) {
    table.entries[i].name.clear();
    table.entries[i].number = 0;
  }
  console.flush();
}

void replyBoardId(const unsigned char* block, size_t length, char id[9]) {
  size_t n = 0;
  while (n < 8 && n < length && block[n] > ' ') ++n;
  std::memcpy(id, block, n);
  id[n] = '\0';
}

int walkReplies(host::InFile& messages, ReplyWriter& writer, host::OutFile& out, Screen& screen,
                size_t bodyArea) {
  unsigned char block[kBlockSize];
  if (bodyArea < 2) bodyArea = 2;
  // One area for the run: a body that does not fit is measured and then read through it in
  // pieces, so no body, however many blocks its header counts, takes more memory.
  std::unique_ptr<char[]> area(new char[bodyArea]);
  const size_t room = bodyArea - 1;  // the most a body read whole holds (see kBodyArea)
  ReplyMessage reply;
  int replies = 0;
  messages.read(block, kBlockSize);  // block 0 is the producer's, not a reply
  while (out.ok() && messages.read(block, kBlockSize) == kBlockSize) {
    MessageHeader header = host::readRecord<MessageHeader>(block);
    int blocks = blockCount(header);
    // A count below 1 gives no body; the next header is looked for right behind this one.
    uint64_t bodyBytes = blocks > 1 ? static_cast<uint64_t>(blocks - 1) * kBlockSize : 0;
    reply.status = static_cast<unsigned char>(header.status);
    headerFieldText(header.to, sizeof header.to, reply.to);
    headerFieldText(header.subject, sizeof header.subject, reply.subject);
    reply.conference = header.conference;
    reply.conferenceHigh = header.conferenceHigh;
    size_t buffered;
    const unsigned char* inBuffer = messages.buffered(buffered);
    if (bodyBytes <= room && bodyBytes <= buffered) {
      // Written from where the message file's buffer holds it, which no read changes before
      // the writer is done: the body is copied once, into the output.
      reply.body = reinterpret_cast<const char*>(inBuffer);
      reply.bodyLength = bodyText(reply.body, static_cast<size_t>(bodyBytes));
      reply.longBody = nullptr;
      writer.writeReply(reply, out);
      messages.advance(static_cast<size_t>(bodyBytes));
    } else if (bodyBytes <= room) {
      size_t got = messages.read(area.get(), static_cast<size_t>(bodyBytes));
      reply.bodyLength = bodyText(area.get(), got);
      reply.body = area.get();
      reply.longBody = nullptr;
      writer.writeReply(reply, out);
    } else {
      LongBody pieces(messages, area.get(), room,
                      longBodyText(messages, bodyBytes, area.get(), room));
      reply.body = "";
      reply.bodyLength = 0;
      reply.longBody = &pieces;
      writer.writeReply(reply, out);
      // The next header stands behind the body's last block, whatever the writer took.
      messages.skip(static_cast<size_t>(bodyBytes - pieces.read));
    }
    screen.showCount(++replies);
  }
  return replies;
}

std::string messageFileName(const ReplyRun& run) {
  return std::string(run.baseName) + ".MSG";
}

ReplyFiles::ReplyFiles(const ReplyRun& run, host::FileSystem& files)
    : messages_(messageFileName(run)), files_(files) {
  remove();
}

ReplyFiles::~ReplyFiles() {
  remove();
}

void ReplyFiles::remove() {
  files_.removeFile(messages_.c_str());
  files_.removeFile("CONTROL.DAT");
}

void readControlFile(ConferenceTable& table, Screen& screen, host::FileSystem& files) {
  host::InFile control;
  if (!files.openIn("CONTROL.DAT", host::FileMode::Text, control))
    failRun(screen, ReplyStatus::kControlFile, "Unable to open CONTROL.DAT\n");
  readConferenceList(control, table, *screen.console);
  // A list cut by a failed read would file replies in the wrong conferences.
  failIfReadFailed(control, screen, ReplyStatus::kControlFile, "Unable to open CONTROL.DAT\n");
}

void runReplyReader(const ReplyRun& run, const ConferenceTable& table, ReplyWriter& writer,
                    Screen& screen, host::FileSystem& files) {
  const std::string messageName = messageFileName(run);
  const char* msg = messageName.c_str();

  host::InFile messages;
  if (!files.openIn(msg, host::FileMode::Raw, messages))
    failRun(screen, ReplyStatus::kMessageFile, "Unable to open the file %s\n", msg);
  if (run.boardMismatch) {
    // A reply packet for another board would be filed in this board's conferences by
    // number: worth a warning, not a failure (the first block is read again by the walk).
    host::InFile first;
    unsigned char block[kBlockSize];
    if (files.openIn(msg, host::FileMode::Raw, first)) {
      char id[9];
      replyBoardId(block, first.read(block, sizeof block), id);
      // Only two IDs compare: a CONTROL.DAT or a first block without one (blank, as some
      // readers leave it), or a block that could not be read, gives nothing to compare.
      bool unread = first.failed();
      first.close();
      if (!unread && table.boardId[0] != '\0' && id[0] != '\0' &&
          ::strcasecmp(id, table.boardId) != 0)
        run.boardMismatch(id, table.boardId);
    }
  }

  // The output is written under a scratch name beside it and replaces an earlier one only
  // once whole: a failed or killed run leaves what stood at the output path as it was. The
  // name is this run's own and made exclusively, so a run of the same reply packet from
  // another start directory never writes into it.
  // The name comes from the file system the run was handed, which alone knows where the
  // output's directory is: a run in memory never claims or clears a directory on the disk.
  host::ScratchOutput newOutput(files, scratchPathFor(run.outputPath), run.waitingForOutputDir);
  // An interrupt that ended the wait for the claim stops the run before it writes anything.
  stopIfInterrupted();
  // Closed before its scratch file goes, and on every way out.
  host::OutFile out;
  // What stands at the output path and is not a file (a directory) is not this run's.
  const bool directory = files.isDirectory(run.outputPath);
  bool created = !directory && newOutput.create(host::FileMode::Text, out);
  const int reason = directory ? EISDIR : errno;
  if (!created) {
    screen.message("Error openning the file %s\n", run.outputPath);
    if (run.outputNotCreated) run.outputNotCreated(reason);
    throw RunFailure{ExitStatus(ReplyStatus::kOutput).value()};
  }

  writer.writeOpening(out);
  screen.showBanner();
  walkReplies(messages, writer, out, screen);
  // The last moment an interrupt can still keep the earlier output.
  stopIfInterrupted();
  // A message file whose read failed ended the walk early: the replies behind it would be
  // lost, or the last one cut, without a word.
  if (messages.failed())
    failRun(screen, ReplyStatus::kMessageFile, "Unable to open the file %s\n", msg);
  messages.close();

  // A full disk must not pass as a converted packet: the partial file is removed, the reply
  // packet and an earlier output stay as they were.
  bool replaced = out.close();
  if (replaced && !newOutput.commit(run.outputPath)) {
    replaced = false;
    if (run.outputNotReplaced) run.outputNotReplaced(errno);
  }
  if (!replaced)
    failRun(screen, ReplyStatus::kOutput, "Error writing the file %s\n", run.outputPath);
}
