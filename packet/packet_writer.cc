#include "packet/packet_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"
#include "packet/qwk_records.h"

const PacketProfile kBoardProfile = {"Mail packet produced by BRDPACK", false, true, 0};
const PacketProfile kDoorProfile = {"Mail packet produced by DORPACK", true, false, 21};

namespace {

constexpr const char* kMessagesName = "MESSAGES.DAT";
constexpr const char* kPersonalName = "PERSONAL.NDX";
constexpr const char* kAttribution = " - Kestrel QWK converter kit";

// Records gathered in memory before they are appended to their index file: the memory of
// the index tables stays fixed whatever the number of messages.
constexpr size_t kIndexBufferRecords = 200;
constexpr size_t kInitialBodyBytes = 16384;
// Body lines that can be read this far from their start are copied this many bytes at once.
constexpr size_t kLineCopyBytes = 80;

// The failures of each packet file: creating it and writing to it end with the same status.
constexpr int kMessagesStatus = 6;
constexpr int kIndexStatus = 7;
constexpr int kControlStatus = 8;

struct Conference {
  std::string name;
  int16_t number = 0;
  bool indexCreated = false;  // its index file exists in this run; later records are appended
};

// Index records waiting to be appended to one index file.
struct IndexBuffer {
  unsigned char bytes[kIndexBufferRecords * kIndexRecordSize];
  size_t count = 0;

  bool full() const { return count == kIndexBufferRecords; }
  void add(const IndexRecord& r) { encodeIndexRecord(r, bytes + count++ * kIndexRecordSize); }
};

// True for names like 007.NDX or 1234.NDX (and -05.NDX, which a negative number gives).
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

void copyField(char* field, size_t width, std::string_view text) {
  if (!text.empty()) std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

// The block count as "%6zu" prints it, cut to the field's six characters.
void putBlockCount(char field[6], size_t count) {
  char digits[20];
  size_t n = 0;
  do digits[n++] = static_cast<char>('0' + count % 10);
  while ((count /= 10) != 0);
  size_t pad = n < 6 ? 6 - n : 0;
  std::memset(field, ' ', pad);
  for (size_t i = pad; i < 6; ++i) field[i] = digits[--n];
}

// Turns every NUL byte of the block into a blank, a word at a time: the header is mostly
// text, and a branch per byte mispredicts on it.
void blankNuls(unsigned char block[kBlockSize]) {
  constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full, kHighs = 0x8080808080808080ull;
  for (size_t i = 0; i < kBlockSize; i += 8) {
    uint64_t word;
    std::memcpy(&word, block + i, 8);
    // High bit of each byte that is 0, exact for every byte.
    uint64_t zeros = ~(((word & kLows) + kLows) | word) & kHighs;
    word |= zeros >> 2;  // 0x80 >> 2 is ' '
    std::memcpy(block + i, &word, 8);
  }
}

bool sameLetterIgnoringCase(unsigned char a, unsigned char b) {
  if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
  if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
  return a == b;
}

}  // namespace

struct PacketWriterState {
  const PacketProfile* profile;
  Screen* screen;
  char userName[26];
  host::OutFile messages;
  host::OutFile indexFile;  // one object for every index file: its buffer is kept
  std::vector<Conference> table;
  std::unordered_map<int16_t, size_t> positionOfNumber;  // BRDPACK: one entry per number
  long current = -1;
  IndexBuffer conferenceIndex;
  IndexBuffer personalIndex;
  bool personalCreated = false;
  std::vector<unsigned char> body;  // bodies too long for the file buffer; grows, never shrinks
  int messageCount = 0;

  int conferenceNumber(size_t position) const {
    return profile->numberByPosition ? static_cast<int>(position) : table[position].number;
  }

  void indexFileName(size_t position, char* name /* 16 bytes */) const {
    std::snprintf(name, 16, "%03d.NDX", conferenceNumber(position));
  }

  // Appends the buffered records to the file, creating it on the first write of the run.
  void flushIndex(IndexBuffer& buffer, const char* name, bool& created) {
    host::OutFile& out = indexFile;
    bool opened =
        created ? out.append(name, host::FileMode::Raw) : out.create(name, host::FileMode::Raw);
    if (!opened) failRun(*screen, kIndexStatus, "Error creating index file %s\n", name);
    created = true;
    out.write(buffer.bytes, buffer.count * kIndexRecordSize);
    buffer.count = 0;
    if (!out.close()) failRun(*screen, kIndexStatus, "Error writing the file %s\n", name);
  }

  void flushConferenceIndex() {
    char name[16];
    indexFileName(static_cast<size_t>(current), name);
    flushIndex(conferenceIndex, name, table[current].indexCreated);
  }

  void checkMessages() {
    if (!messages.ok())
      failRun(*screen, kMessagesStatus, "Error writing the file %s\n", kMessagesName);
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
        std::string_view last = lines[lineCount - 1];
        lastLength = last.size();
        while (lastLength > 0 && isTrailingBlank(static_cast<unsigned char>(last[lastLength - 1])))
          --lastLength;
        if (lastLength > 0) break;
        --lineCount;
      }
    }
    size_t length = 0;
    for (size_t i = 0; i < lineCount; ++i) length += lines[i].size() + 1;
    if (lineCount > 0) length -= lines[lineCount - 1].size() - lastLength;
    return {lineCount, lastLength, length, (length + kBlockSize - 1) / kBlockSize * kBlockSize};
  }

  // Bytes a body can be written past its padded length by fillBody.
  static size_t fillOverreach(const MessageFields& f) {
    return f.bodyLineRoom >= kLineCopyBytes ? kLineCopyBytes : 0;
  }

  // Encodes the body at `p`, which has room for its padded length and fillOverreach(f).
  static void fillBody(const MessageFields& f, const BodyLayout& b, unsigned char* p) {
    // Held in a local: the byte stores below could alias anything the loop reads.
    const std::string_view* lines = f.bodyLines;
    if (fillOverreach(f) > 0 && b.lineCount > 0) {
      // Each line but the last is copied as the whole room read at its start, which spares a
      // copy call per line; what the copy writes past the line is written over by the next
      // line, and the last line is copied exactly.
      for (size_t i = 0; i + 1 < b.lineCount; ++i) {
        size_t n = lines[i].size();
        if (n <= kLineCopyBytes)
          std::memcpy(p, lines[i].data(), kLineCopyBytes);
        else
          std::memcpy(p, lines[i].data(), n);
        p += n;
        *p++ = kLineEnd;
      }
      if (b.lastLength > 0) std::memcpy(p, lines[b.lineCount - 1].data(), b.lastLength);
      p += b.lastLength;
      *p++ = kLineEnd;
      std::memset(p, ' ', b.padded - b.length);
      return;
    }
    for (size_t i = 0; i + 1 < b.lineCount; ++i) {
      size_t n = lines[i].size();
      if (n > 0) std::memcpy(p, lines[i].data(), n);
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

  bool isPersonal(const unsigned char* to) const {
    for (size_t i = 0; i < 25; ++i) {
      unsigned char c = to[i] == 0 ? ' ' : to[i];
      if (!sameLetterIgnoringCase(c, static_cast<unsigned char>(userName[i]))) return false;
    }
    return true;
  }
};

PacketWriter::PacketWriter(const PacketProfile& profile, const char* userName, Screen& screen)
    : state_(new PacketWriterState{}) {
  state_->profile = &profile;
  state_->screen = &screen;
  std::memset(state_->userName, 0, sizeof state_->userName);
  std::strncpy(state_->userName, userName, 25);
  fitWidth(state_->userName, 25);
}

PacketWriter::~PacketWriter() {
  delete state_;
}

int PacketWriter::messageCount() const {
  return state_->messageCount;
}

void PacketWriter::openPacket() {
  PacketWriterState& s = *state_;
  // Index files of an earlier run would point into this run's MESSAGES.DAT.
  for (const std::string& name : host::listFiles()) {
    if (isIndexFileName(name) || host::sameNameIgnoringCase(name, kPersonalName))
      host::removeFile(name.c_str());
  }
  if (!s.messages.create(kMessagesName, host::FileMode::Raw))
    failRun(*s.screen, kMessagesStatus, "Unable to create the file %s\n", kMessagesName);
  s.messages.growAhead();
  unsigned char block[kBlockSize] = {};
  std::snprintf(reinterpret_cast<char*>(block), sizeof block, "%s%s", s.profile->producer,
                kAttribution);
  s.messages.write(block, sizeof block);
  s.checkMessages();
  s.body.resize(kInitialBodyBytes);
}

void PacketWriter::startConference(std::string_view name, int16_t number) {
  PacketWriterState& s = *state_;
  if (s.current >= 0) s.flushConferenceIndex();
  if (!s.profile->numberByPosition) {
    // A capture that comes back to a number goes on in that number's entry and index file.
    auto found = s.positionOfNumber.find(number);
    if (found != s.positionOfNumber.end()) {
      s.current = static_cast<long>(found->second);
      return;
    }
    s.positionOfNumber.emplace(number, s.table.size());
  }
  Conference entry;
  size_t width = static_cast<size_t>(s.profile->conferenceNameWidth);
  entry.name = width > 0 && name.size() > width ? name.substr(0, width) : name;
  entry.number = number;
  s.table.push_back(std::move(entry));
  s.current = static_cast<long>(s.table.size() - 1);
}

void PacketWriter::addMessage(const MessageFields& f) {
  PacketWriterState& s = *state_;
  // A message before any conference gets a conference of its own, unnamed, number 0.
  if (s.current < 0) startConference("", 0);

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

  PacketWriterState::BodyLayout layout = s.measureBody(f);
  putBlockCount(h.blocks, layout.padded / kBlockSize + 1);
  h.active = static_cast<char>(kActiveMark);

  unsigned char bytes[kBlockSize];
  encodeHeader(h, bytes);
  bool personal = s.isPersonal(bytes + offsetof(MessageHeader, to));
  blankNuls(bytes);
  size_t position = static_cast<size_t>(s.current);
  bytes[offsetof(MessageHeader, conference)] =
      static_cast<unsigned char>(s.conferenceNumber(position));

  IndexRecord record =
      makeIndexRecord(static_cast<uint32_t>(s.messages.length()), static_cast<unsigned>(position));
  // The message is built straight in the file's buffer when it fits there.
  size_t overreach = PacketWriterState::fillOverreach(f);
  if (unsigned char* out = s.messages.reserve(kBlockSize + layout.padded + overreach)) {
    std::memcpy(out, bytes, kBlockSize);
    PacketWriterState::fillBody(f, layout, out + kBlockSize);
    s.messages.commit(kBlockSize + layout.padded);
  } else {
    if (layout.padded + overreach > s.body.size()) s.body.resize(layout.padded + overreach);
    PacketWriterState::fillBody(f, layout, s.body.data());
    s.messages.write(bytes, sizeof bytes);
    s.messages.write(s.body.data(), layout.padded);
  }
  s.checkMessages();

  s.conferenceIndex.add(record);
  if (s.conferenceIndex.full()) s.flushConferenceIndex();
  if (personal) {
    s.personalIndex.add(record);
    if (s.personalIndex.full()) s.flushIndex(s.personalIndex, kPersonalName, s.personalCreated);
  }
  s.screen->showCount(++s.messageCount);
}

void PacketWriter::closePacket(std::string_view boardName, std::string_view dateText,
                               const char* baseName) {
  PacketWriterState& s = *state_;
  if (s.current >= 0) s.flushConferenceIndex();
  if (s.personalIndex.count > 0) s.flushIndex(s.personalIndex, kPersonalName, s.personalCreated);
  if (!s.messages.close())
    failRun(*s.screen, kMessagesStatus, "Error writing the file %s\n", kMessagesName);

  host::OutFile control;
  if (!control.create("CONTROL.DAT", host::FileMode::Text))
    failRun(*s.screen, kControlStatus, "Unable to create CONTROL.DAT\n");
  auto line = [&control](std::string_view text) {
    control.write(text.data(), text.size());
    control.put('\n');
  };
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
  char number[16];
  std::snprintf(number, sizeof number, "%zu", s.table.size());
  line(number);
  for (size_t i = 0; i < s.table.size(); ++i) {
    std::snprintf(number, sizeof number, "%d", s.conferenceNumber(i));
    line(number);
    line(s.table[i].name);
  }
  if (!control.close())
    failRun(*s.screen, kControlStatus, "Error writing the file %s\n", "CONTROL.DAT");
}
