// Generates inputs of a given size for the door pair's benchmarks:
//   gen_door capture MB FILE.TXT            a door capture text
//   gen_door reply MB FILE.MSG CONTROL.DAT  a reply file and the packet's conference list
// The same seed gives the same files; the longest message is the same at every size, so the
// memory of the conversions can be compared across sizes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "packet/qwk_records.h"

namespace {

constexpr int kAreas = 20;
constexpr int kLongMessageEvery = 997;  // messages
constexpr int kLongMessageLines = 400;  // more than the line table's first room

uint64_t state = 0x9E3779B97F4A7C15ull;
unsigned next(unsigned n) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<unsigned>(state % n);
}

const char* const kWords[] = {"mail",       "door",   "reply",   "packet", "board",  "the",  "a",
                              "offline",    "reader", "message", "of",     "to",     "and",  "QWK",
                              "conference", "echo",   "sysop",   "file",   "upload", "today"};

/// Words up to `want` characters, the last one cut.
std::string words(size_t want) {
  std::string line;
  while (line.size() < want) {
    if (!line.empty()) line += ' ';
    line += kWords[next(sizeof kWords / sizeof *kWords)];
  }
  line.resize(want);
  return line;
}

/// A body line: a sixth of them empty, a sixth of 1 to 15 characters (as quotes, greetings
/// and signatures are), the rest of 20 to 77 (fits the 80-byte line read with its CR LF).
std::string bodyLine() {
  unsigned kind = next(6);
  if (kind == 0) return std::string();
  return words(kind == 1 ? 1 + next(15) : 20 + next(58));
}

std::string padTo(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

int capture(uint64_t bytes, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return std::perror(path), 1;
  uint64_t written = 0;
  auto line = [&](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fwrite("\r\n", 1, 2, out);
    written += text.size() + 2;
  };
  line("Mail for JOHN DOE");
  line("Date: 01-15-93  22:10");
  line("Board: The Benchmark Board");
  line(std::string(78, '-'));
  uint64_t perArea = bytes / kAreas + 1;
  int area = 0;
  // `written` grows through line(): a while loop, which the compiler does not take for a
  // loop whose condition never changes.
  long n = 0;
  while (written < bytes) {
    ++n;
    if (written >= static_cast<uint64_t>(area) * perArea && area < kAreas) {
      line("** Mail Area: Area number " + std::to_string(area++));
      line(std::string(78, '-'));
    }
    line(padTo("Date: 01-15-93 (10:30)", 36) + "Number: " + std::to_string(n) +
         (next(4) == 0 ? "  (Echo)" : ""));
    line(padTo(std::string("  To: ") + (next(8) == 0 ? "JOHN DOE" : "ALL"), 37) +
         "Refer: " + std::to_string(n / 2));
    line(padTo("From: SOMEONE " + std::to_string(next(100)), 38) + "Read: NO");
    line(padTo("Subj: Subject " + std::to_string(n), 36) + "Status: PUBLIC");
    line(std::string(78, '-'));
    int lines = n % kLongMessageEvery == 0 ? kLongMessageLines : 3 + static_cast<int>(next(30));
    for (int i = 0; i < lines; ++i) line(bodyLine());
    line("\xFF");
  }
  line(" ** Messages Captured: all");
  return std::fclose(out) == 0 ? 0 : 1;
}

int reply(uint64_t bytes, const char* msgPath, const char* controlPath) {
  std::FILE* control = std::fopen(controlPath, "wb");
  if (!control) return std::perror(controlPath), 1;
  std::fputs(
      "The Benchmark Board\r\nCity, State\r\nPhone Number\r\nName, Sysop\r\n00000,BENCH\r\n"
      "01-15-93  22:10\r\nJOHN DOE                 \r\n\r\n0\r\n0\r\n",
      control);
  std::fprintf(control, "%d\r\n", kAreas);
  for (int i = 0; i < kAreas; ++i)
    std::fprintf(control, "%d\r\n%s\r\n", i,
                 i == 0 ? "Main Board" : ("Area " + std::to_string(i)).c_str());
  if (std::fclose(control) != 0) return 1;

  std::FILE* out = std::fopen(msgPath, "wb");
  if (!out) return std::perror(msgPath), 1;
  std::string block(128, ' ');
  std::memcpy(block.data(), "BENCH", 5);
  std::fwrite(block.data(), 1, 128, out);
  uint64_t written = 128;
  std::string body;
  for (long n = 1; written < bytes; ++n) {
    body.clear();
    int lines = n % kLongMessageEvery == 0 ? kLongMessageLines : 3 + static_cast<int>(next(30));
    for (int i = 0; i < lines; ++i) {
      body += bodyLine();
      if (next(2000) == 0) body += '\x15';  // a quoted control byte, now and then
      body += '\xE3';
    }
    body.resize((body.size() + 127) / 128 * 128, ' ');
    unsigned char block[kBlockSize];
    std::memset(block, ' ', sizeof block);
    MessageHeader header = host::readRecord<MessageHeader>(block);
    header.status = next(3) == 0 ? '*' : ' ';
    std::string number = std::to_string(n);
    std::memcpy(header.number, number.data(), std::min(number.size(), sizeof header.number));
    std::memcpy(header.to, "ALL", 3);
    std::string subject = "Re: Subject " + number;
    std::memcpy(header.subject, subject.data(), std::min(subject.size(), sizeof header.subject));
    char count[24];
    std::snprintf(count, sizeof count, "%6zu", body.size() / 128 + 1);
    std::memcpy(header.blocks, count, sizeof header.blocks);
    header.active = kActiveMark;
    header.conference = static_cast<unsigned char>(next(kAreas));
    host::writeRecord(header, block);
    std::fwrite(block, 1, sizeof block, out);
    std::fwrite(body.data(), 1, body.size(), out);
    written += 128 + body.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "capture") == 0)
    return capture(std::strtoull(argv[2], nullptr, 10) << 20, argv[3]);
  if (argc >= 5 && std::strcmp(argv[1], "reply") == 0)
    return reply(std::strtoull(argv[2], nullptr, 10) << 20, argv[3], argv[4]);
  std::fprintf(stderr, "usage: gen_door capture MB FILE.TXT | reply MB FILE.MSG CONTROL.DAT\n");
  return 2;
}
