#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/run_failure.h"
#include "host/path.h"
#include "packet/qwk_records.h"
#include "testing/qwk_reader.h"

namespace fuzzing {

QuietScreen::QuietScreen() {
  console.out = nullptr;
  console.smart = false;
  screen.console = &console;
  screen.info = &info;
}

std::string runPath(const PathParts& parts, const char* ext, const char* start) {
  std::string path = mergePath(parts.drive, parts.dir, parts.name, ext);
  if (!parts.drive[0] && path[0] != '\\' && !host::isHostPath(path))
    path = fromHostDir(start, path);
  return path;
}

int failureStatus(const std::function<void()>& run) {
  try {
    run();
  } catch (const RunFailure& failure) {
    return failure.status;
  }
  return 0;
}

void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

namespace {

// What checkPacketFiles learns of each block of MESSAGES.DAT. Kept from run to run: a fuzz
// target calls the checks thousands of times a second, and the tables only need clearing.
struct BlockMarks {
  std::vector<unsigned char> header;        // 1 where a header starts
  std::vector<unsigned char> inConference;  // index records naming it, 2 standing for more
  std::vector<unsigned char> inPersonal;

  void reset(size_t blocks) {
    header.assign(blocks, 0);
    inConference.assign(blocks, 0);
    inPersonal.assign(blocks, 0);
  }
};

void countOnce(unsigned char& count) {
  if (count < 2) ++count;
}

bool endsWithIndexSuffix(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".NDX") == 0;
}

}  // namespace

void checkPacketFiles(kit_testing::MemoryFileSystem& files) {
  static BlockMarks marks;
  const std::string* dat = files.find("MESSAGES.DAT");
  if (dat == nullptr) finding("MESSAGES.DAT missing");
  const std::string& messages = *dat;
  if (messages.size() < 128 || messages.size() % 128 != 0) finding("MESSAGES.DAT not in blocks");
  const auto* bytes = reinterpret_cast<const unsigned char*>(messages.data());
  marks.reset(messages.size() / 128);
  size_t at = 128;
  while (at < messages.size()) {
    MessageHeader h = host::readRecord<MessageHeader>(bytes + at);
    if (h.active != kActiveMark) finding("header not marked active");
    int blocks = blockCount(h);
    if (blocks < 1 || at + static_cast<size_t>(blocks) * 128 > messages.size())
      finding("block count does not walk MESSAGES.DAT");
    marks.header[at / 128] = 1;
    at += static_cast<size_t>(blocks) * 128;
  }

  const std::string* controlFile = files.find("CONTROL.DAT");
  if (controlFile == nullptr || controlFile->empty()) finding("CONTROL.DAT missing");
  const std::string& control = *controlFile;
  // Every line of CONTROL.DAT ends with CR LF and holds neither byte inside.
  for (size_t i = 0; i < control.size(); ++i) {
    if (control[i] == '\n' && (i == 0 || control[i - 1] != '\r')) finding("bare LF in CONTROL.DAT");
    if (control[i] == '\r' && (i + 1 == control.size() || control[i + 1] != '\n'))
      finding("bare CR in CONTROL.DAT");
  }

  // Each index file holds whole records, each pointing at a header. Every message stands in
  // exactly one conference index, the one named by its header's conference byte, and in
  // PERSONAL.NDX exactly when it is addressed to the user.
  files.visitFiles([&](const std::string& name, const std::string& index) {
    if (!endsWithIndexSuffix(name)) return;
    bool personal = name == "PERSONAL.NDX";
    int number = personal ? 0 : std::atoi(name.c_str());
    if (index.size() % kIndexRecordSize != 0) finding("index file not in records");
    for (size_t r = 0; r < index.size(); r += kIndexRecordSize) {
      size_t offset = indexOffset(
          host::readRecord<IndexRecord>(reinterpret_cast<const unsigned char*>(index.data() + r)));
      if (offset % 128 != 0 || offset >= messages.size() || !marks.header[offset / 128])
        finding("index record points at no header");
      if (personal) {
        countOnce(marks.inPersonal[offset / 128]);
      } else {
        countOnce(marks.inConference[offset / 128]);
        if (host::readRecord<MessageHeader>(bytes + offset).conference !=
            static_cast<unsigned char>(number))
          finding("message indexed under another conference than its header's");
      }
    }
  });
  static const char kUser[] = "JOHN DOE                 ";
  for (size_t block = 1; block < marks.header.size(); ++block) {
    if (!marks.header[block]) continue;
    if (marks.inConference[block] != 1) finding("message not in exactly one conference index");
    MessageHeader h = host::readRecord<MessageHeader>(bytes + block * 128);
    bool toUser = true;
    for (size_t i = 0; i < sizeof h.to; ++i) {
      auto c = static_cast<unsigned char>(h.to[i]);
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      toUser &= c == static_cast<unsigned char>(kUser[i]);
    }
    if (marks.inPersonal[block] != (toUser ? 1 : 0)) finding("PERSONAL.NDX wrong for a message");
  }
}

namespace {

// The lines of CONTROL.DAT from the twelfth on.
std::string_view afterCountLine(const std::string& control, std::string_view& countLine) {
  size_t at = 0;
  for (int i = 0; i < 10; ++i) {
    size_t lineEnd = control.find('\n', at);
    if (lineEnd == std::string::npos) finding("CONTROL.DAT without a count line");
    at = lineEnd + 1;
  }
  size_t end = control.find('\n', at);
  if (end == std::string::npos) finding("CONTROL.DAT without a count line");
  countLine = std::string_view(control).substr(at, end - at);
  return std::string_view(control).substr(end + 1);
}

}  // namespace

void checkStandardPacket(kit_testing::MemoryFileSystem& standard,
                         kit_testing::MemoryFileSystem& kestrel) {
  qwk_reader::Packet read = qwk_reader::readStandardPacket(
      [&standard](std::string_view name) { return standard.find(name); });
  if (!read.problems.empty()) {
    std::fprintf(stderr, "%s\n", read.problems.front().c_str());
    finding("the standard packet fails the QWK reader");
  }
  if (!read.byIndex) finding("the standard packet's index not used");

  // MESSAGES.DAT: header by header the same but for byte 124 and an empty body's block.
  const std::string& s = *standard.find("MESSAGES.DAT");
  const std::string& k = *kestrel.find("MESSAGES.DAT");
  if (s.compare(0, 128, k, 0, 128) != 0) finding("the producer block differs between layouts");
  size_t ks = 128, ss = 128, messages = 0;
  while (ks < k.size()) {
    if (ss >= s.size()) finding("the standard packet lacks a message");
    const auto* kh = reinterpret_cast<const unsigned char*>(k.data() + ks);
    const auto* sh = reinterpret_cast<const unsigned char*>(s.data() + ss);
    size_t kb = static_cast<size_t>(blockCount(host::readRecord<MessageHeader>(kh)));
    size_t sb = static_cast<size_t>(blockCount(host::readRecord<MessageHeader>(sh)));
    if (std::memcmp(kh, sh, 116) != 0 || kh[122] != sh[122] || kh[123] != sh[123] ||
        std::memcmp(kh + 125, sh + 125, 3) != 0 || kh[124] != ' ')
      finding("a header differs between layouts beyond bytes 123-124");
    bool emptyBody = kb == 1;
    if (sb != (emptyBody ? 2 : kb)) finding("block counts differ between layouts");
    if (emptyBody ? s.find_first_not_of(' ', ss + 128) < ss + 256
                  : s.compare(ss + 128, (kb - 1) * 128, k, ks + 128, (kb - 1) * 128) != 0)
      finding("a body differs between layouts");
    ks += kb * 128;
    ss += sb * 128;
    ++messages;
  }
  if (ss != s.size()) finding("the standard packet has more messages");
  if (read.messages.size() != messages) finding("the QWK reader shows another number of messages");

  // CONTROL.DAT: the count line less one, every other line the same.
  std::string_view sCount, kCount;
  std::string_view sRest = afterCountLine(*standard.find("CONTROL.DAT"), sCount);
  std::string_view kRest = afterCountLine(*kestrel.find("CONTROL.DAT"), kCount);
  const std::string& sc = *standard.find("CONTROL.DAT");
  const std::string& kc = *kestrel.find("CONTROL.DAT");
  if (sRest != kRest || sc.compare(0, static_cast<size_t>(sCount.data() - sc.data()), kc, 0,
                                   static_cast<size_t>(kCount.data() - kc.data())) != 0)
    finding("CONTROL.DAT differs between layouts beyond the count line");
  if (std::atol(std::string(sCount).c_str()) != std::atol(std::string(kCount).c_str()) - 1)
    finding("the standard count line is not the count less one");

  // The same index files, of the same sizes.
  size_t files = 0;
  kestrel.visitFiles([&](const std::string& name, const std::string& bytes) {
    if (!endsWithIndexSuffix(name)) return;
    ++files;
    const std::string* other = standard.find(name);
    if (other == nullptr || other->size() != bytes.size())
      finding("index files differ between layouts");
  });
  standard.visitFiles([&](const std::string& name, const std::string&) {
    if (endsWithIndexSuffix(name)) --files;
  });
  if (files != 0) finding("index files differ between layouts");
}

namespace {

// One message of a MESSAGES.DAT that checkPacketFiles found whole, read in place.
struct Stored {
  const unsigned char* header;
  size_t blocks;
  const unsigned char* text;  // the body up to its last line end
  size_t textSize;
};

// Walks the messages of a MESSAGES.DAT that checkPacketFiles found whole.
class StoredMessages {
 public:
  explicit StoredMessages(const std::string& dat)
      : at_(reinterpret_cast<const unsigned char*>(dat.data()) + 128),
        end_(reinterpret_cast<const unsigned char*>(dat.data()) + dat.size()) {}

  bool next(Stored& m) {
    if (at_ == end_) return false;
    m.header = at_;
    m.blocks = static_cast<size_t>(blockCount(host::readRecord<MessageHeader>(at_)));
    m.text = at_ + 128;
    m.textSize = (m.blocks - 1) * 128;
    while (m.textSize > 0 && m.text[m.textSize - 1] != 0xE3) --m.textSize;
    at_ += m.blocks * 128;
    return true;
  }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
};

// The header's bytes but for its block count, which the pieces of a continued message differ
// in. Header fields are plain bytes, so the encoded headers are compared as they stand.
bool sameHeaderButBlockCount(const unsigned char* a, const unsigned char* b) {
  constexpr size_t kCount = offsetof(MessageHeader, blocks);
  constexpr size_t kAfter = kCount + sizeof(MessageHeader::blocks);
  return std::memcmp(a, b, kCount) == 0 && std::memcmp(a + kAfter, b + kAfter, 128 - kAfter) == 0;
}

// Aborts unless the messages of `pieces`, made under a limit of `maxBlocks`, are those of
// `whole` as checkPacketConversion says.
void checkContinued(const std::string& whole, const std::string& pieces, size_t maxBlocks) {
  StoredMessages want(whole), got(pieces);
  Stored m, piece;
  while (want.next(m)) {
    size_t matched = 0;
    do {
      if (!got.next(piece)) finding("message lost under a smaller block limit");
      if (piece.blocks > maxBlocks) finding("message over the block limit");
      if (!sameHeaderButBlockCount(piece.header, m.header))
        finding("continued message with another header");
      if (piece.textSize > m.textSize - matched ||
          std::memcmp(piece.text, m.text + matched, piece.textSize) != 0)
        finding("continued message with another body");
      matched += piece.textSize;
    } while (matched < m.textSize);
  }
  if (got.next(piece)) finding("more messages under a smaller block limit");
}

}  // namespace

void checkPacketConversion(
    const std::function<void(const PacketLimits&, QwkLayout layout, host::FileSystem& files,
                             Screen& screen)>& convert,
    int allowed) {
  // Emptied for every run; kept so that their room is not made anew each time.
  static kit_testing::MemoryFileSystem whole, pieces, standard;
  // A screen of its own for each conversion: it keeps the count it showed.
  auto statusUnder = [&convert](const PacketLimits& limits, QwkLayout layout,
                                host::FileSystem& files) {
    QuietScreen quiet;
    return failureStatus([&] { convert(limits, layout, files, quiet.screen); });
  };
  whole.clear();
  int status = statusUnder(PacketLimits(), QwkLayout::kKestrel, whole);
  if (status != 0 && status != allowed) finding("unexpected failure status");
  standard.clear();
  if (statusUnder(PacketLimits(), QwkLayout::kStandard, standard) != status)
    finding("the layouts end differently");
  if (status != 0) return;
  checkPacketFiles(whole);
  checkStandardPacket(standard, whole);
  constexpr PacketLimits kSmall = {3, 8};
  pieces.clear();
  if (statusUnder(kSmall, QwkLayout::kKestrel, pieces) != 0)
    finding("failure under smaller limits");
  checkPacketFiles(pieces);
  checkContinued(*whole.find("MESSAGES.DAT"), *pieces.find("MESSAGES.DAT"), kSmall.messageBlocks);
  // The standard layout's pieces: whole's counterpart for the reader and the comparison.
  whole.clear();
  if (statusUnder(kSmall, QwkLayout::kStandard, whole) != 0)
    finding("failure under smaller limits");
  checkStandardPacket(whole, pieces);
}

}  // namespace fuzzing
