// Generates a reply file of a given size for BRDPOST's benchmark:
//   gen_reply MB FILE.MSG CONTROL.DAT
// The same seed gives the same files. The longest reply (the eleventh) is the same at every
// size, so the memory of the conversions can be compared across sizes.
// Or one hostile reply of the most blocks a header can count (about 128 MB of body), then a
// short one, for the reply converters' memory bound:
//   gen_reply long lines|unbroken|blanks FILE.MSG CONTROL.DAT
// lines: ordinary text lines ended by 0xE3 marks; unbroken: one line of letters without
// any mark or LF; blanks: blanks and marks with one letter at the very end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "packet/qwk_records.h"

namespace {

constexpr int kConferences = 20;
constexpr int kLongReply = 10;         // index of the longest reply
constexpr int kLongReplyBlocks = 400;  // more than the body area's first room
constexpr int kBlock = 128;

uint64_t state = 0x9E3779B97F4A7C15ull;
unsigned next(unsigned n) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<unsigned>(state % n);
}

const char* const kWords[] = {"mail",  "board", "reply",   "packet",  "upload",     "the",
                              "a",     "QWK",   "offline", "reader",  "message",    "of",
                              "to",    "and",   "sysop",   "file",    "conference", "echo",
                              "today", "quote", "thanks",  "someone", "wrote"};

// A line of `target` characters, 20 to 77 unless given.
void line(std::string& out, size_t target = 20 + next(58)) {
  size_t start = out.size();
  while (out.size() - start < target) {
    if (out.size() > start) out += ' ';
    out += kWords[next(sizeof kWords / sizeof kWords[0])];
  }
  out.resize(start + target);
}

// Copies the text into the field, left-aligned and cut at its width.
template <size_t N>
void field(char (&f)[N], const std::string& text) {
  std::memcpy(f, text.data(), text.size() < N ? text.size() : N);
}

std::string header(int number, int blocks, int conference) {
  unsigned char block[kBlockSize];
  std::memset(block, ' ', sizeof block);
  MessageHeader h = host::readRecord<MessageHeader>(block);
  h.status = next(4) == 0 ? '*' : ' ';
  field(h.number, std::to_string(number));
  field(h.date, "12-22-26");
  field(h.time, "14:30");
  field(h.to, next(3) == 0 ? "ALL" : "SOMEONE NUMBER " + std::to_string(next(1000)));
  field(h.from, "JOHN DOE");
  field(h.subject, "Re: subject " + std::to_string(number));
  field(h.blocks, std::to_string(blocks));
  h.active = kActiveMark;
  h.conference = static_cast<unsigned char>(conference);
  h.conferenceHigh = 0;
  host::writeRecord(h, block);
  return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

bool writeControl(std::FILE* control) {
  std::string control_text =
      "MY BOARD BBS\r\nSOMEWHERE\r\n555-1212\r\nTHE SYSOP\r\n00000,MYBOARD\r\n"
      "12-22-2026,14:30:00\r\nJOHN DOE\r\n\r\n0\r\n0\r\n" +
      std::to_string(kConferences) + "\r\n";
  for (int c = 0; c < kConferences; ++c)
    control_text += std::to_string(c) + "\r\n" +
                    (c == 0 ? std::string("MAIN BOARD") : "CONFERENCE " + std::to_string(c)) +
                    "\r\n";
  std::fwrite(control_text.data(), 1, control_text.size(), control);
  return std::fclose(control) == 0;
}

void writeBlockZero(std::FILE* msg) {
  std::string block0 = "MYBOARD";
  block0.resize(kBlock, ' ');
  std::fwrite(block0.data(), 1, kBlock, msg);
}

// The hostile reply's body, written a block at a time so the generator stays small too.
void writeLongBody(std::FILE* msg, const std::string& kind, int blocks) {
  std::string body, block;
  for (int b = 0; b < blocks; ++b) {
    if (kind == "lines") {
      while (body.size() < kBlock) {
        line(body);
        body += '\xE3';
      }
      block = body.substr(0, kBlock);
      body.erase(0, kBlock);
    } else if (kind == "unbroken") {
      block.assign(kBlock, static_cast<char>('a' + b % 26));
    } else {
      block.assign(kBlock, ' ');
      block[b % kBlock] = '\xE3';
      if (b + 1 == blocks) block[kBlock - 1] = 'Z';
    }
    std::fwrite(block.data(), 1, kBlock, msg);
  }
}

int longReply(const std::string& kind, std::FILE* msg) {
  if (kind != "lines" && kind != "unbroken" && kind != "blanks") return 2;
  constexpr int kMostBlocks = 999999;  // six digits of block count
  writeBlockZero(msg);
  std::string h = header(1, kMostBlocks, 1);
  std::fwrite(h.data(), 1, kBlock, msg);
  writeLongBody(msg, kind, kMostBlocks - 1);
  std::string last = header(2, 2, 1);
  std::string body = "after the long one";
  body.resize(kBlock, ' ');
  std::fwrite(last.data(), 1, kBlock, msg);
  std::fwrite(body.data(), 1, kBlock, msg);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool hostile = argc == 5 && std::strcmp(argv[1], "long") == 0;
  if (argc != 4 && !hostile) {
    std::fprintf(stderr,
                 "usage: gen_reply MB FILE.MSG CONTROL.DAT | "
                 "gen_reply long lines|unbroken|blanks FILE.MSG CONTROL.DAT\n");
    return 2;
  }
  std::FILE* msg = std::fopen(argv[argc - 2], "wb");
  std::FILE* control = std::fopen(argv[argc - 1], "wb");
  if (!msg || !control || !writeControl(control)) return std::perror("gen_reply"), 1;
  if (hostile) {
    if (int status = longReply(argv[2], msg)) return std::fprintf(stderr, "unknown kind\n"), status;
    if (std::fclose(msg) != 0) return std::perror(argv[3]), 1;
    return 0;
  }

  uint64_t size = static_cast<uint64_t>(std::atof(argv[1]) * 1024 * 1024);
  writeBlockZero(msg);
  uint64_t written = kBlock;
  std::string body;
  int conference = 0;
  for (int number = 0; written < size; ++number) {
    body.clear();
    int lines = number == kLongReply ? kLongReplyBlocks : 1 + next(60);
    for (int i = 0; i < lines; ++i) {
      if (next(200) == 0)
        body += "***EOM***";
      else if (next(6) == 0)
        line(body, 1 + next(15));  // a sixth short, as quotes, greetings and signatures are
      else
        line(body);
      body += '\xE3';
    }
    size_t blocks = (body.size() + kBlock - 1) / kBlock;
    if (number == kLongReply) blocks = kLongReplyBlocks - 1;
    body.resize(blocks * kBlock, ' ');
    if (next(4) == 0) conference = static_cast<int>(next(kConferences));
    std::string h = header(number + 1, static_cast<int>(blocks + 1), conference);
    std::fwrite(h.data(), 1, kBlock, msg);
    std::fwrite(body.data(), 1, body.size(), msg);
    written += kBlock + body.size();
  }
  if (std::fclose(msg) != 0) return std::perror(argv[2]), 1;
  return 0;
}
