#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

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

namespace {

int blocksOf(const unsigned char* header) {
  char field[7] = {};
  std::memcpy(field, header + 116, 6);
  return std::atoi(field);
}

}  // namespace

void checkPacketFiles(host::MemoryFileSystem& files) {
  const std::string& messages = files.bytes("MESSAGES.DAT");
  if (messages.size() < 128 || messages.size() % 128 != 0) finding("MESSAGES.DAT not in blocks");
  const auto* bytes = reinterpret_cast<const unsigned char*>(messages.data());
  std::set<size_t> headers;
  size_t at = 128;
  while (at < messages.size()) {
    const unsigned char* h = bytes + at;
    if (h[122] != 0xE1) finding("header not marked active");
    int blocks = blocksOf(h);
    if (blocks < 1 || at + static_cast<size_t>(blocks) * 128 > messages.size())
      finding("block count does not walk MESSAGES.DAT");
    headers.insert(at);
    at += static_cast<size_t>(blocks) * 128;
  }

  const std::string& control = files.bytes("CONTROL.DAT");
  if (control.empty()) finding("CONTROL.DAT missing");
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
    const std::string& index = files.bytes(name);
    if (index.size() % 5 != 0) finding("index file not in records");
    for (size_t r = 0; r < index.size(); r += 5) {
      const auto* rec = reinterpret_cast<const unsigned char*>(index.data() + r);
      size_t offset = rec[0] | (rec[1] << 8) | (rec[2] << 16) | (static_cast<size_t>(rec[3]) << 24);
      if (!headers.count(offset)) finding("index record points at no header");
      if (personal) {
        ++inPersonal[offset];
      } else {
        ++inConference[offset];
        if (bytes[offset + 123] != static_cast<unsigned char>(number))
          finding("message indexed under another conference than its header's");
      }
    }
  }
  static const char kUser[] = "JOHN DOE                 ";
  for (size_t at : headers) {
    if (inConference[at] != 1) finding("message not in exactly one conference index");
    bool toUser = true;
    for (int i = 0; i < 25; ++i) {
      unsigned char c = bytes[at + 21 + i];
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      toUser &= c == static_cast<unsigned char>(kUser[i]);
    }
    if (inPersonal[at] != (toUser ? 1 : 0)) finding("PERSONAL.NDX wrong for a message");
  }
}

namespace {

struct Stored {
  std::string header;
  size_t blocks;
  std::string text;  // the body up to its last line end
};

// The messages of a MESSAGES.DAT that checkPacketFiles found whole.
std::vector<Stored> storedMessages(const std::string& dat) {
  std::vector<Stored> out;
  for (size_t at = 128; at < dat.size();) {
    const auto* h = reinterpret_cast<const unsigned char*>(dat.data() + at);
    Stored m{dat.substr(at, 128), static_cast<size_t>(blocksOf(h)), ""};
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
      if (piece.header.compare(0, 116, m.header, 0, 116) != 0 ||
          piece.header.compare(122, 6, m.header, 122, 6) != 0)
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
