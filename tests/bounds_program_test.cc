// Captures of hostile size end to end: a message longer than a header's block count can
// state comes out as messages that walk MESSAGES.DAT with nothing lost, and a capture line
// far longer than the programs' address space converts all the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testing/support.h"

namespace {

using kit_testing::readFile;
using kit_testing::RunResult;
using kit_testing::Sandbox;

constexpr size_t kMaxBlocks = 999999;  // what six digits state
constexpr size_t kMaxBody = (kMaxBlocks - 1) * 128;

/// Writes a file piece by piece, without holding it.
struct Writer {
  explicit Writer(const std::string& path) : f(std::fopen(path.c_str(), "wb")) {
    if (!f) throw std::runtime_error("cannot write " + path);
  }
  ~Writer() { std::fclose(f); }
  void operator()(const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }
  std::FILE* f;
};

/// Body line `i` of the long message: its number, then letters, `width` characters.
std::string bodyLine(size_t i, size_t width) {
  char number[16];
  std::snprintf(number, sizeof number, "%07zu ", i);
  std::string line = number;
  line.resize(width, static_cast<char>('a' + i % 26));
  return line;
}

struct Message {
  std::string header;
  size_t offset, blocks;
  std::string text;  // the body up to its last line end
};

/// Walks MESSAGES.DAT header by header by the block counts; fails the test where a count
/// does not lead to the next header or the end of the file.
std::vector<Message> walk(const std::string& dat) {
  std::vector<Message> out;
  EXPECT_EQ(dat.size() % 128, 0u);
  for (size_t at = 128; at < dat.size();) {
    std::string header = dat.substr(at, 128);
    std::string count = header.substr(116, 6);
    size_t blocks = count.find_first_not_of(" 0123456789") == std::string::npos &&
                            count.find_first_of("0123456789") != std::string::npos
                        ? std::stoul(count)
                        : 0;
    if (header[122] != '\xE1' || blocks < 1 || blocks > kMaxBlocks ||
        at + blocks * 128 > dat.size()) {
      ADD_FAILURE() << "no header with a block count at " << at << ": " << count;
      break;
    }
    std::string text = dat.substr(at + 128, (blocks - 1) * 128);
    text.resize(text.find_last_of('\xE3') + 1);
    out.push_back({header, at, blocks, text});
    at += blocks * 128;
  }
  return out;
}

std::string record(size_t offset) {
  std::string r(5, '\0');
  for (int i = 0; i < 4; ++i) r[i] = static_cast<char>(offset >> (8 * i));
  return r;
}

/// Runs `program` on the capture that `write` made in the sandbox and checks its packet:
/// the long message of `lines` lines of `width` characters, addressed to the user, is the
/// first message of the packet, continued in a second one; a short message follows.
void checkLongMessage(Sandbox& sb, const std::vector<std::string>& argv, const char* packet,
                      size_t lines, size_t width) {
  size_t lineBytes = width + 1;
  // A message of 1,000,000 blocks: one more than six digits state.
  ASSERT_EQ((lines * lineBytes + 127) / 128 + 1, kMaxBlocks + 1);
  RunResult r = sb.go(argv);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  sb.unpack(sb.tmp / packet, "out");
  std::string dat = readFile(sb.tmp / "out/MESSAGES.DAT");
  std::vector<Message> m = walk(dat);
  ASSERT_EQ(m.size(), 3u);
  // The first message holds the whole lines that fit, the continuation the rest.
  size_t first = kMaxBody / lineBytes;
  EXPECT_EQ(m[0].blocks, kMaxBlocks);
  EXPECT_EQ(m[1].blocks, (lines - first) * lineBytes / 128 + 2);
  EXPECT_EQ(m[0].text.size(), first * lineBytes);
  EXPECT_EQ(m[0].header.substr(0, 116), m[1].header.substr(0, 116));
  EXPECT_EQ(m[0].header.substr(122), m[1].header.substr(122));
  std::string text = m[0].text + m[1].text;
  ASSERT_EQ(text.size(), lines * lineBytes);
  for (size_t i = 0; i < lines; ++i) {
    if (text.compare(i * lineBytes, width, bodyLine(i, width)) != 0 ||
        text[i * lineBytes + width] != '\xE3') {
      ADD_FAILURE() << "body line " << i << " differs";
      break;
    }
  }
  EXPECT_EQ(m[2].text, "after\xE3");
  std::string index = record(m[0].offset) + record(m[1].offset);
  EXPECT_EQ(readFile(sb.tmp / "out/000.NDX"), index + record(m[2].offset));
  EXPECT_EQ(readFile(sb.tmp / "out/PERSONAL.NDX"), index);
}

TEST(Bounds, BoardMessageOfAMillionBlocksGoesOnInASecondMessage) {
  Sandbox sb;
  constexpr size_t kWidth = 78;  // with its line end, one read of the board's capture
  size_t lines = kMaxBody / (kWidth + 1) + 1;
  {
    Writer put(sb.tmp / "c/MAIL/MYBOARD.CAP");
    put("   THE TEST BOARD       02-28-91\r\n   Message capture\r\n\r\n");
    auto head = [&put](const char* to) {
      put("Date: 02-27-91 (19:42)              Number: 1\r\n");
      put(std::string("  To: ") + to + "                      Refer#: NONE\r\n");
      put("From: SAM SENDER                      Read: NO\r\n");
      put("Subj: HELLO                         Status: PUBLIC MESSAGE\r\n");
      put("Conf: MAIN BOARD (0)                Read Type: GENERAL (+)\r\n\r\n");
    };
    head("JOHN DOE");
    for (size_t i = 0; i < lines; ++i) put(bodyLine(i, kWidth) + "\r\n");
    put("\r\n");
    head("ALL");
    put("after\r\n");
  }
  checkLongMessage(sb, {"BRDPACK", "MYBOARD"}, "c/MAIL/MYBOARD.QWK", lines, kWidth);
}

TEST(Bounds, DoorMessageOfAMillionBlocksGoesOnInASecondMessage) {
  Sandbox sb;
  constexpr size_t kWidth = 77;  // with its CR LF, one read of the door's capture
  size_t lines = kMaxBody / (kWidth + 1) + 1;
  {
    Writer put(sb.tmp / "zip/MYDOOR.TXT");
    put("Mail door capture for JOHN DOE\r\nDate: 01-15-93  22:10\r\nBoard: The Test Board\r\n");
    put(std::string(77, '-') + "\r\n** Mail Area: Main Board\r\n" + std::string(77, '-') + "\r\n");
    auto head = [&put](const char* to) {
      put("Date: 01-14-93 (21:05)              Number: 1\r\n");
      put(std::string("  To: ") + to + "                      Refer: 1199\r\n");
      put("From: MARY SMITH                      Read: NO\r\n");
      put("Subj: Meeting                       Status: PUBLIC\r\n");
      put(std::string(77, '-') + "\r\n");
    };
    head("JOHN DOE");
    for (size_t i = 0; i < lines; ++i) put(bodyLine(i, kWidth) + "\r\n");
    put("\xff\r\n");
    head("ALL");
    put("after\r\n\xff\r\n");
  }
  kit_testing::zipFiles(sb.tmp / "zip", sb.tmp / "c/MAIL/MYDOOR.ZIP", {"MYDOOR.TXT"});
  checkLongMessage(sb, {"DORPACK", "MYDOOR"}, "c/MAIL/MYDOOR.QWK", lines, kWidth);
}

// A capture line of 64 MB without a line end (its message held, the conversion would need
// several times that) converts, archivers included, in an address space of 32 MB.
TEST(Bounds, LongestLinesConvertInASmallAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve far more address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers reserve far more address space";
#endif
#endif
  constexpr size_t kLine = 64 << 20;
  const std::string limited = "ulimit -v 32768 && exec \"$0\" \"$@\"";
  for (bool door : {false, true}) {
    Sandbox sb;
    {
      Writer put(sb.tmp / (door ? "zip/MYDOOR.TXT" : "c/MAIL/MYBOARD.CAP"));
      put(door ? "x\r\nDate: 01-15-93\r\nBoard: B\r\n-\r\n** Mail Area: A\r\n-\r\n"
                 "Date: 01-14-93\r\n  To: ALL\r\nFrom: X\r\nSubj: Y\r\n-\r\n"
               : "   B 02-28-91\r\n\r\nDate: 02-27-91\r\n  To: ALL\r\nFrom: X\r\nSubj: Y\r\n"
                 "Conf: MAIN (0)\r\n\r\n");
      std::string chunk(1 << 20, 'x');
      for (size_t n = 0; n < kLine; n += chunk.size()) put(chunk);
      if (door) put("\r\n\xff\r\n");
    }
    if (door) kit_testing::zipFiles(sb.tmp / "zip", sb.tmp / "c/MAIL/MYDOOR.ZIP", {"MYDOOR.TXT"});
    const char* name = door ? "MYDOOR" : "MYBOARD";
    RunResult r = sb.go({"sh", "-c", limited, door ? "DORPACK" : "BRDPACK", name});
    ASSERT_EQ(r.status, 0) << door << r.out << r.err;
    sb.unpack(sb.tmp / ("c/MAIL/" + std::string(name) + ".QWK"), "out");
    std::vector<Message> m = walk(readFile(sb.tmp / "out/MESSAGES.DAT"));
    ASSERT_EQ(m.size(), 1u) << door;
    size_t xs = 0;
    for (char c : m[0].text) xs += c == 'x';
    EXPECT_EQ(xs, kLine) << door;
  }
}

}  // namespace
