#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "host/fs.h"

namespace fuzzing {

QuietScreen::QuietScreen() {
  console.out = nullptr;
  console.smart = false;
  screen.console = &console;
  screen.info = &info;
}

void enterPrivateDir() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  // Memory-backed when the machine has it: the writer creates files on every input.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/kit-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) finding("no private directory");
  static std::string dir = pattern;
  std::atexit([] { std::filesystem::remove_all(dir); });
}

std::string readWhole(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

void checkPacketFiles() {
  std::string messages = readWhole("MESSAGES.DAT");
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

  std::string control = readWhole("CONTROL.DAT");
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
  for (const std::string& name : host::listFiles()) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".NDX") != 0) continue;
    bool personal = name == "PERSONAL.NDX";
    int number = personal ? 0 : std::atoi(name.c_str());
    std::string index = readWhole(name.c_str());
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

}  // namespace fuzzing
