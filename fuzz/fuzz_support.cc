#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "packet/qwk_records.h"

namespace fuzzing {

QuietScreen::QuietScreen() {
  console.out = nullptr;
  console.smart = false;
  screen.console = &console;
  screen.info = &info;
}

void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void checkPacketFiles(host::MemoryFileSystem& files) {
  const std::string* dat = files.find("MESSAGES.DAT");
  if (dat == nullptr) finding("MESSAGES.DAT missing");
  const std::string& messages = *dat;
  if (messages.size() < 128 || messages.size() % 128 != 0) finding("MESSAGES.DAT not in blocks");
  const auto* bytes = reinterpret_cast<const unsigned char*>(messages.data());
  std::set<size_t> headers;
  size_t at = 128;
  while (at < messages.size()) {
    MessageHeader h = decodeHeader(bytes + at);
    if (h.active != kActiveMark) finding("header not marked active");
    int blocks = blockCount(h);
    if (blocks < 1 || at + static_cast<size_t>(blocks) * 128 > messages.size())
      finding("block count does not walk MESSAGES.DAT");
    headers.insert(at);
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
  std::map<size_t, int> inConference, inPersonal;
  for (const std::string& name : files.listFiles()) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".NDX") != 0) continue;
    bool personal = name == "PERSONAL.NDX";
    int number = personal ? 0 : std::atoi(name.c_str());
    const std::string& index = *files.find(name);
    if (index.size() % kIndexRecordSize != 0) finding("index file not in records");
    for (size_t r = 0; r < index.size(); r += kIndexRecordSize) {
      size_t offset =
          indexOffset(decodeIndexRecord(reinterpret_cast<const unsigned char*>(index.data() + r)));
      if (!headers.count(offset)) finding("index record points at no header");
      if (personal) {
        ++inPersonal[offset];
      } else {
        ++inConference[offset];
        if (decodeHeader(bytes + offset).conference != static_cast<unsigned char>(number))
          finding("message indexed under another conference than its header's");
      }
    }
  }
  static const char kUser[] = "JOHN DOE                 ";
  for (size_t at : headers) {
    if (inConference[at] != 1) finding("message not in exactly one conference index");
    MessageHeader h = decodeHeader(bytes + at);
    bool toUser = true;
    for (size_t i = 0; i < sizeof h.to; ++i) {
      auto c = static_cast<unsigned char>(h.to[i]);
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      toUser &= c == static_cast<unsigned char>(kUser[i]);
    }
    if (inPersonal[at] != (toUser ? 1 : 0)) finding("PERSONAL.NDX wrong for a message");
  }
}

namespace {

struct Stored {
  MessageHeader header;
  size_t blocks;
  std::string text;  // the body up to its last line end
};

// The header's bytes but for its block count, which the pieces of a continued message differ in.
std::string withoutBlockCount(MessageHeader h) {
  std::memset(h.blocks, ' ', sizeof h.blocks);
  unsigned char bytes[kBlockSize];
  encodeHeader(h, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The messages of a MESSAGES.DAT that checkPacketFiles found whole.
std::vector<Stored> storedMessages(const std::string& dat) {
  std::vector<Stored> out;
  for (size_t at = 128; at < dat.size();) {
    MessageHeader h = decodeHeader(reinterpret_cast<const unsigned char*>(dat.data() + at));
    Stored m{h, static_cast<size_t>(blockCount(h)), ""};
    m.text = dat.substr(at + 128, (m.blocks - 1) * 128);
    size_t end = m.text.find_last_of('\xE3');
    m.text.resize(end == std::string::npos ? 0 : end + 1);
    out.push_back(m);
    at += m.blocks * 128;
  }
  return out;
}

}  // namespace

namespace {

// Aborts unless the messages of `pieces`, made under a limit of `maxBlocks`, are those of
// `whole` as checkPacketConversion says.
void checkContinued(const std::string& whole, const std::string& pieces, size_t maxBlocks) {
  std::vector<Stored> want = storedMessages(whole), got = storedMessages(pieces);
  size_t at = 0;
  for (const Stored& m : want) {
    std::string text;
    do {
      if (at == got.size()) finding("message lost under a smaller block limit");
      const Stored& piece = got[at++];
      if (piece.blocks > maxBlocks) finding("message over the block limit");
      if (withoutBlockCount(piece.header) != withoutBlockCount(m.header))
        finding("continued message with another header");
      text += piece.text;
    } while (text.size() < m.text.size());
    if (text != m.text) finding("continued message with another body");
  }
  if (at != got.size()) finding("more messages under a smaller block limit");
}

}  // namespace

void checkPacketConversion(
    const std::function<int(const PacketLimits&, host::FileSystem& files)>& convert, int allowed) {
  host::MemoryFileSystem whole;
  int status = convert(PacketLimits(), whole);
  if (status != 0 && status != allowed) finding("unexpected failure status");
  if (status != 0) return;
  checkPacketFiles(whole);
  constexpr PacketLimits kSmall = {3, 8};
  host::MemoryFileSystem pieces;
  if (convert(kSmall, pieces) != 0) finding("failure under smaller limits");
  checkPacketFiles(pieces);
  checkContinued(whole.bytes("MESSAGES.DAT"), pieces.bytes("MESSAGES.DAT"), kSmall.messageBlocks);
}

}  // namespace fuzzing
