#include "packet/packet_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "host/fast_scan.h"
#include "host/file.h"
#include "host/path.h"
#include "packet/qwk_records.h"

namespace {

constexpr const char* kMessagesName = "MESSAGES.DAT";
constexpr const char* kPersonalName = "PERSONAL.NDX";
constexpr const char* kAttribution = " - Kestrel QWK converter kit";

// Records gathered in memory before they are appended to their index file, which stays open
// while its records come: the memory of the index tables stays fixed whatever the number of
// messages.
constexpr size_t kIndexBufferRecords = 200;
// Offsets of the pieces of one streamed message held without growing: a message of up to
// this many times the longest a header states.
constexpr size_t kInitialParts = 16;

struct Conference {
  std::string name;
  uint16_t number = 0;
  bool indexCreated = false;  // its index file exists in this run; later records are appended
  host::FileKey index;        // that file, which an append must find at its name
};

// Index records waiting to be appended to one index file.
struct IndexBuffer {
  unsigned char bytes[kIndexBufferRecords * kIndexRecordSize];
  size_t count = 0;

  bool full() const { return count == kIndexBufferRecords; }
  void add(const IndexRecord& r) { host::writeRecord(r, bytes + count++ * kIndexRecordSize); }
};

// True for names like 007.NDX or 65535.NDX, and -05.NDX, which a WORK may still hold.
bool isIndexFileName(const std::string& name) {
  size_t dot = name.size() >= 4 ? name.size() - 4 : 0;
  if (dot == 0 || !host::sameNameIgnoringCase(std::string_view(name).substr(dot), ".NDX"))
    return false;
  size_t i = name[0] == '-' ? 1 : 0;
  if (i == dot) return false;
  for (; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Bytes that the reply side takes for the end of a line or of the file, or cuts a text at,
// when it reads CONTROL.DAT back: each is written as a space, so that no name or text moves
// the lines behind it.
bool breaksControlLine(unsigned char c) {
  return c == '\0' || c == '\n' || c == '\r' || c == 0x1A;
}

// Writes `text` as one line of CONTROL.DAT.
void writeControlLine(host::OutFile& control, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t plain = at;
    while (plain < text.size() && !breaksControlLine(static_cast<unsigned char>(text[plain])))
      ++plain;
    control.write(text.data() + at, plain - at);
    if (plain == text.size()) break;
    control.put(' ');
    at = plain + 1;
  }
  control.put('\n');
}

void copyField(char* field, size_t width, std::string_view text) {
  if (!text.empty()) std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

size_t trimmedLength(std::string_view line) {
  size_t n = line.size();
  while (n > 0 && isTrailingBlank(static_cast<unsigned char>(line[n - 1]))) --n;
  return n;
}

constexpr auto kBlanks = [] {
  std::array<unsigned char, kBlockSize> blanks{};
  blanks.fill(' ');
  return blanks;
}();

// Turns every NUL byte of the block into a blank.
void blankNuls(unsigned char block[kBlockSize]) {
  for (size_t i = 0; i < kBlockSize; ++i) block[i] = block[i] == 0 ? ' ' : block[i];
}

bool sameLetterIgnoringCase(unsigned char a, unsigned char b) {
  if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
  if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
  return a == b;
}

}  // namespace

bool isPacketFileName(std::string_view name) {
  return isIndexFileName(std::string(name)) || host::sameNameIgnoringCase(name, kPersonalName) ||
         host::sameNameIgnoringCase(name, kMessagesName) ||
         host::sameNameIgnoringCase(name, "CONTROL.DAT");
}

struct PacketWriterState {
  const PacketProfile* profile;
  Screen* screen;
  host::FileSystem* files;
  char userName[26];
  size_t maxBlocks;
  bool standard = false;  // the standard layout, else Kestrel's
  host::OutFile messages;
  // The current conference's index file, open from its first records to the conference's
  // end; one object for every conference, so its buffer is kept.
  host::OutFile conferenceFile;
  host::OutFile personalFile;  // PERSONAL.NDX, open from its first records to the end
  std::vector<Conference> table;
  std::unordered_map<uint16_t, size_t> positionOfNumber;  // numbered by the builder: one each
  long current = -1;
  IndexBuffer conferenceIndex;
  IndexBuffer personalIndex;
  bool personalCreated = false;
  host::FileKey personalKey;
  int messageCount = 0;

  // The message being streamed: its header, built once, and where each of its pieces (the
  // message and its continuations) begins in MESSAGES.DAT.
  unsigned char header[kBlockSize];
  bool personal = false;
  std::vector<uint64_t> parts;
  // With trailing body lines trimmed: where the text of the last body line that holds more
  // than blanks ends, and the piece it is in; what follows is taken back at the end.
  bool anyKept = false;
  uint64_t keptEnd = 0;
  size_t keptPart = 0;

  size_t maxBodyBytes() const { return (maxBlocks - 1) * kBlockSize; }

  // The number the packet gives the conference: 0-65535 (a door has at most 256 areas).
  uint16_t conferenceNumber(size_t position) const {
    return profile->numberByPosition ? static_cast<uint16_t>(position) : table[position].number;
  }

  void indexFileName(size_t position, char* name /* 16 bytes */) const {
    std::snprintf(name, 16, "%03d.NDX", conferenceNumber(position));
  }

  // Appends the buffered records to the index file, which the first of them open: made on
  // the first write of the run, opened again to append to for a conference that a capture
  // comes back to. The append goes only to the file made then: a link or another file put
  // at its name meanwhile fails the run rather than take the records.
  void writeIndex(IndexBuffer& buffer, host::OutFile& out, const char* name, bool& created,
                  host::FileKey& made) {
    if (!out.isOpen()) {
      bool opened = created ? files->append(name, host::FileMode::Raw, made, out)
                            : files->create(name, host::FileMode::Raw, out);
      if (!opened)
        failRun(*screen, profile->statuses.index, "Error creating index file %s\n", name);
      created = true;
      made = out.key();
    }
    out.write(buffer.bytes, buffer.count * kIndexRecordSize);
    buffer.count = 0;
    if (!out.ok()) failRun(*screen, profile->statuses.index, "Error writing the file %s\n", name);
  }

  // Appends the last buffered records and closes the index file, which is made even when it
  // holds none.
  void endIndex(IndexBuffer& buffer, host::OutFile& out, const char* name, bool& created,
                host::FileKey& made) {
    writeIndex(buffer, out, name, created, made);
    if (!out.close())
      failRun(*screen, profile->statuses.index, "Error writing the file %s\n", name);
  }

  void writeConferenceIndex(bool end) {
    char name[16];
    indexFileName(static_cast<size_t>(current), name);
    Conference& c = table[current];
    if (end)
      endIndex(conferenceIndex, conferenceFile, name, c.indexCreated, c.index);
    else
      writeIndex(conferenceIndex, conferenceFile, name, c.indexCreated, c.index);
  }

  void checkMessages() {
    if (!messages.ok())
      failRun(*screen, profile->statuses.messages, "Error writing the file %s\n", kMessagesName);
  }

  // The header of a message without its block count and conference byte; whether it is
  // addressed to the user.
  bool buildHeader(const MessageFields& f, unsigned char bytes[kBlockSize]) const {
    MessageHeader h;
    std::memset(&h, 0, sizeof h);
    copyField(h.number, sizeof h.number, f.numberText);
    copyField(h.date, sizeof h.date, f.dateText);
    copyField(h.time, sizeof h.time, f.timeText);
    copyField(h.to, sizeof h.to, f.toText);
    copyField(h.from, sizeof h.from, f.fromText);
    copyField(h.subject, sizeof h.subject, f.subjectText);
    copyField(h.reference, sizeof h.reference, f.referenceText);
    h.status = f.isPrivate ? (f.isRead ? '+' : '*') : (f.isRead ? ' ' : '-');
    h.active = static_cast<char>(kActiveMark);
    bool toUser = isPersonal(h.to);
    host::writeRecord(h, bytes);
    blankNuls(bytes);
    return toUser;
  }

  void startConference(std::string_view name, uint16_t number) {
    if (current >= 0) writeConferenceIndex(true);
    if (!profile->numberByPosition) {
      // A capture that comes back to a number goes on in that number's entry and index file.
      auto found = positionOfNumber.find(number);
      if (found != positionOfNumber.end()) {
        current = static_cast<long>(found->second);
        return;
      }
      positionOfNumber.emplace(number, table.size());
    }
    Conference entry;
    size_t width = static_cast<size_t>(profile->conferenceNameWidth);
    entry.name = width > 0 && name.size() > width ? name.substr(0, width) : name;
    entry.number = number;
    table.push_back(std::move(entry));
    current = static_cast<long>(table.size() - 1);
  }

  // The conference a message goes to: the current one.
  size_t messageConference() {
    // A message before any conference gets a conference of its own, unnamed, number 0.
    if (current < 0) startConference("", 0);
    return static_cast<size_t>(current);
  }

  // Stores the conference of the message into its encoded header.
  void storeConferenceOf(unsigned char h[kBlockSize], size_t position) const {
    if (standard) return storeWideConference(h, conferenceNumber(position));
    storeConference(h, static_cast<unsigned char>(conferenceNumber(position)));
  }

  // The index record of the message whose header is at `offset`.
  IndexRecord indexRecord(uint64_t offset, size_t position) const {
    // An index record holds 32 bits of offset: a packet cannot address more.
    if (offset > UINT32_MAX)
      failRun(*screen, profile->statuses.messages, "The file %s would grow beyond 4 GB\n",
              kMessagesName);
    if (!standard)
      return makeIndexRecord(static_cast<uint32_t>(offset), static_cast<unsigned>(position));
    // Every record number up to 2^24 is exact as an MBF single, only some beyond: a packet
    // stops there rather than index a message with the wrong number.
    uint64_t number = offset / kBlockSize + 1;
    if (number > kMbfExactRecords)
      failRun(*screen, profile->statuses.messages,
              "The file %s would grow beyond 2 GB, the most the standard layout indexes\n",
              kMessagesName);
    return makeStandardIndexRecord(static_cast<uint32_t>(number), conferenceNumber(position));
  }

  // Records the message whose header is at `offset` in its index files and the count.
  void recordMessage(uint64_t offset, size_t position, bool toUser) {
    IndexRecord record = indexRecord(offset, position);
    conferenceIndex.add(record);
    if (conferenceIndex.full()) writeConferenceIndex(false);
    if (toUser) {
      personalIndex.add(record);
      if (personalIndex.full())
        writeIndex(personalIndex, personalFile, kPersonalName, personalCreated, personalKey);
    }
    screen->showCount(++messageCount);
  }

  // The lines a body keeps, the length of its last one, its length before and after padding.
  struct BodyLayout {
    size_t lineCount, lastLength, length, padded;
  };

  BodyLayout measureBody(const MessageFields& f) const {
    const std::string_view* lines = f.bodyLines;
    size_t lineCount = f.bodyLineCount;
    size_t lastLength = lineCount > 0 ? lines[lineCount - 1].size() : 0;
    if (profile->trimTrailingBodyLines) {
      while (lineCount > 0) {
        lastLength = trimmedLength(lines[lineCount - 1]);
        if (lastLength > 0) break;
        --lineCount;
      }
    }
    size_t length = 0;
    for (size_t i = 0; i < lineCount; ++i) length += lines[i].size() + 1;
    if (lineCount > 0) length -= lines[lineCount - 1].size() - lastLength;
    return {lineCount, lastLength, length, (length + kBlockSize - 1) / kBlockSize * kBlockSize};
  }

  // Encodes the body at `p`, which has room for its padded length and, when the lines sit
  // in slots, host::kLineCopySpare bytes more.
  static void fillBody(const MessageFields& f, const BodyLayout& b, unsigned char* p) {
    if (f.bodyInSlots) return fillBodyFromSlots(f, b, p);
    // Held in a local: the byte stores below could alias anything the loop reads.
    const std::string_view* lines = f.bodyLines;
    for (size_t i = 0; i + 1 < b.lineCount; ++i) {
      size_t n = lines[i].size();
      host::copyLine(p, reinterpret_cast<const unsigned char*>(lines[i].data()), n);
      p += n;
      *p++ = kLineEnd;
    }
    if (b.lineCount > 0) {
      if (b.lastLength > 0) std::memcpy(p, lines[b.lineCount - 1].data(), b.lastLength);
      p += b.lastLength;
      *p++ = kLineEnd;
    }
    std::memset(p, ' ', b.padded - b.length);
  }

  // fillBody for lines that each start a slot of host::kLineCopySpare readable bytes or
  // more. A copy writes up to kLineCopySpare bytes from the place of its line, `p`, which
  // is never behind the body's end; the body ends `b.padded` bytes into the room, so every
  // copy stays within the spare bytes behind it. Whatever a copy writes past its line is
  // written over by the line end and the lines and padding that follow, or lies in the
  // spare bytes, which are not stored.
  static void fillBodyFromSlots(const MessageFields& f, const BodyLayout& b, unsigned char* p) {
    const std::string_view* lines = f.bodyLines;
    for (size_t i = 0; i < b.lineCount; ++i) {
      size_t n = i + 1 < b.lineCount ? lines[i].size() : b.lastLength;
      host::copyLineWithSpare(p, reinterpret_cast<const unsigned char*>(lines[i].data()), n);
      p += n;
      *p++ = kLineEnd;
    }
    std::memset(p, ' ', b.padded - b.length);
  }

  bool isPersonal(const char (&to)[sizeof(MessageHeader::to)]) const {
    for (size_t i = 0; i < sizeof to; ++i) {
      unsigned char c = to[i] == 0 ? ' ' : static_cast<unsigned char>(to[i]);
      if (!sameLetterIgnoringCase(c, static_cast<unsigned char>(userName[i]))) return false;
    }
    return true;
  }

  // --- Streaming ---------------------------------------------------------------------------

  // Spaces up to the next block: MESSAGES.DAT is whole blocks before every header.
  void padToBlock() {
    size_t rest = static_cast<size_t>(messages.length() % kBlockSize);
    if (rest != 0) messages.write(kBlanks.data(), kBlockSize - rest);
  }

  // Ends the piece being written at a block and begins the next with the same header.
  void startPart() {
    padToBlock();
    parts.push_back(messages.length());
    messages.write(header, kBlockSize);
  }

  uint64_t partBodyBytes() const { return messages.length() - parts.back() - kBlockSize; }

  // Writes `text` into the body, followed by a line end when `lineEnd`.
  void writeBodyText(std::string_view text, bool lineEnd) {
    if (profile->trimTrailingBodyLines) {
      size_t kept = trimmedLength(text);
      if (kept > 0) {
        anyKept = true;
        keptEnd = messages.length() + kept;
        keptPart = parts.size() - 1;
      }
    }
    size_t n = text.size();
    if (unsigned char* p = messages.reserve(n + 1)) {
      if (n > 0) std::memcpy(p, text.data(), n);
      p[n] = kLineEnd;
      messages.commit(lineEnd ? n + 1 : n);
      return;
    }
    messages.write(text.data(), n);
    if (lineEnd) messages.put(static_cast<char>(kLineEnd));
  }

  // Appends a body line, going on in a new piece where it would not fit; a line longer than
  // a whole piece's body fills pieces of its own.
  void appendLine(std::string_view text) {
    for (;;) {
      size_t room = maxBodyBytes() - static_cast<size_t>(partBodyBytes());
      if (text.size() < room) return writeBodyText(text, true);
      if (room < maxBodyBytes() && text.size() < maxBodyBytes()) {
        startPart();
        continue;
      }
      writeBodyText(text.substr(0, room), false);
      text.remove_prefix(room);
      startPart();
    }
  }

  void beginStream(const MessageFields& f) {
    personal = buildHeader(f, header);
    parts.clear();
    anyKept = false;
    startPart();
    for (size_t i = 0; i < f.bodyLineCount; ++i) appendLine(f.bodyLines[i]);
    checkMessages();
  }

  void endStream() {
    if (profile->trimTrailingBodyLines) {
      // Trailing lines of blanks are taken back, pieces that held only those with them, and
      // the last line with text loses its trailing blanks.
      uint64_t bodyStart = parts.front() + kBlockSize;
      parts.resize(anyKept ? keptPart + 1 : 1);
      messages.truncate(anyKept ? keptEnd : bodyStart);
      if (anyKept) messages.put(static_cast<char>(kLineEnd));
    }
    padToBlock();
    // The standard layout gives an empty body one block of spaces: readers that walk
    // MESSAGES.DAT by block counts pass over a message without one.
    if (standard && messages.length() == parts.back() + kBlockSize)
      messages.write(kBlanks.data(), kBlockSize);
    size_t position = messageConference();
    storeConferenceOf(header, position);
    uint64_t end = messages.length();
    for (size_t k = 0; k < parts.size(); ++k) {
      uint64_t next = k + 1 < parts.size() ? parts[k + 1] : end;
      storeBlockCount(header, (next - parts[k]) / kBlockSize);
      messages.patch(parts[k], header, kBlockSize);
    }
    checkMessages();
    for (uint64_t offset : parts) recordMessage(offset, position, personal);
  }
};

PacketWriter::PacketWriter(const PacketProfile& profile, const char* userName, Screen& screen,
                           host::FileSystem& files, size_t maxMessageBlocks, QwkLayout layout)
    : state_(std::make_unique<PacketWriterState>()) {
  state_->standard = layout == QwkLayout::kStandard;
  state_->profile = &profile;
  state_->screen = &screen;
  state_->files = &files;
  state_->maxBlocks = std::clamp<size_t>(maxMessageBlocks, 2, kMaxMessageBlocks);
  std::memset(state_->userName, 0, sizeof state_->userName);
  std::strncpy(state_->userName, userName, 25);
  fitWidth(state_->userName, 25);
  // The name as CONTROL.DAT can carry it, and as messages to the user are told by.
  for (char& c : state_->userName)
    if (c != '\0' && breaksControlLine(static_cast<unsigned char>(c))) c = ' ';
  state_->parts.reserve(kInitialParts);
}

PacketWriter::~PacketWriter() = default;

void PacketWriter::openPacket() {
  PacketWriterState& s = *state_;
  // Index files of an earlier run would point into this run's MESSAGES.DAT.
  for (const std::string& name : s.files->listFiles()) {
    if (isIndexFileName(name) || host::sameNameIgnoringCase(name, kPersonalName))
      s.files->removeFile(name.c_str());
  }
  if (!s.files->create(kMessagesName, host::FileMode::Raw, s.messages))
    failRun(*s.screen, s.profile->statuses.messages, "Unable to create the file %s\n",
            kMessagesName);
  s.messages.growAhead();
  unsigned char block[kBlockSize] = {};
  std::snprintf(reinterpret_cast<char*>(block), sizeof block, "%s%s", s.profile->producer,
                kAttribution);
  s.messages.write(block, sizeof block);
  s.checkMessages();
}

void PacketWriter::startConference(std::string_view name, uint16_t number) {
  state_->startConference(name, number);
}

void PacketWriter::addMessage(const MessageFields& f) {
  PacketWriterState& s = *state_;
  PacketWriterState::BodyLayout layout = s.measureBody(f);
  if (s.standard && layout.padded == 0) layout.padded = kBlockSize;  // one block of spaces
  size_t blocks = layout.padded / kBlockSize + 1;
  // The message is built straight in the file's buffer when it fits there and in one
  // header; any other is streamed.
  size_t spare = f.bodyInSlots ? host::kLineCopySpare : 0;
  unsigned char* out =
      blocks <= s.maxBlocks ? s.messages.reserve(kBlockSize + layout.padded + spare) : nullptr;
  if (out == nullptr) {
    s.beginStream(f);
    s.endStream();
    return;
  }
  size_t position = s.messageConference();
  bool personal = s.buildHeader(f, out);
  storeBlockCount(out, blocks);
  s.storeConferenceOf(out, position);
  uint64_t offset = s.messages.length();
  PacketWriterState::fillBody(f, layout, out + kBlockSize);
  s.messages.commit(kBlockSize + layout.padded);
  s.recordMessage(offset, position, personal);
}

void PacketWriter::beginMessage(const MessageFields& fields) {
  state_->beginStream(fields);
}

void PacketWriter::addBodyLines(const std::string_view* lines, size_t count) {
  PacketWriterState& s = *state_;
  for (size_t i = 0; i < count; ++i) s.appendLine(lines[i]);
  s.checkMessages();
}

void PacketWriter::endMessage() {
  state_->endStream();
}

void PacketWriter::dropMessage() {
  PacketWriterState& s = *state_;
  if (s.parts.empty()) return;
  s.messages.truncate(s.parts.front());
  s.parts.clear();
  s.checkMessages();
}

void PacketWriter::closePacket(std::string_view boardName, std::string_view dateText,
                               const char* baseName) {
  PacketWriterState& s = *state_;
  if (s.current >= 0) s.writeConferenceIndex(true);
  if (s.personalCreated || s.personalIndex.count > 0)
    s.endIndex(s.personalIndex, s.personalFile, kPersonalName, s.personalCreated, s.personalKey);
  if (!s.messages.close())
    failRun(*s.screen, s.profile->statuses.messages, "Error writing the file %s\n", kMessagesName);

  host::OutFile control;
  if (!s.files->create("CONTROL.DAT", host::FileMode::Text, control))
    failRun(*s.screen, s.profile->statuses.control, "Unable to create CONTROL.DAT\n");
  auto line = [&control](std::string_view text) { writeControlLine(control, text); };
  line(boardName.substr(0, 80));
  line("City, State");
  line("Phone Number");
  line("Name, Sysop");
  control.puts("00000,");
  line(baseName);
  line(dateText.substr(0, 21));
  line(s.userName);
  line("");
  line("0");
  line("0");
  char number[24];
  // The standard layout's count line gives the highest conference index instead.
  long long count = static_cast<long long>(s.table.size());
  std::snprintf(number, sizeof number, "%lld", s.standard ? count - 1 : count);
  line(number);
  for (size_t i = 0; i < s.table.size(); ++i) {
    std::snprintf(number, sizeof number, "%d", s.conferenceNumber(i));
    line(number);
    line(s.table[i].name);
  }
  if (!control.close())
    failRun(*s.screen, s.profile->statuses.control, "Error writing the file %s\n", "CONTROL.DAT");
}
