/*
 * Runs viewMessages over message files built in memory and checks both its result and the text it
 * writes. block and header each give exactly 128 bytes, so joining them lays out a file whose
 * offsets are multiples of 128. view carries such a string through one memory stream in and
 * another out. The last test needs reads that fail, so it sets up its own streams.
 */
#include "tools/qwk_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A 128-byte block: `text`, then spaces.
std::string block(const std::string& text) {
  std::string b = text.substr(0, 128);
  b.resize(128, ' ');
  return b;
}

// A message header of `blocks` blocks in conference `low` (byte 124 `high`).
std::string header(const std::string& to, const std::string& blocks, unsigned char low,
                   char high = ' ') {
  // Cuts or pads to exactly n bytes; one byte more or less would shift the conference bytes and
  // the header's 128-byte length.
  auto field = [](const std::string& s, size_t n) {
    std::string f = s.substr(0, n);
    f.resize(n, ' ');
    return f;
  };
  std::string h;
  h.append("-").append(field("7", 7)).append("01-05-27").append("09:30");
  h.append(field(to, 25)).append(field("SYSOP", 25)).append(field("HELLO", 25));
  h.append(12, ' ').append(field("", 7)).append(" ").append(field(blocks, 6)).append("\xE1");
  h.push_back(static_cast<char>(low));
  // With the default space (0x20) here the first test expects conference 12, not 0x200C; with 0x01
  // above a low byte of 0x2C it expects 0x012C, which is 300.
  h.push_back(high);
  h.append(3, ' ');
  return h;
}

std::string view(const std::string& dat, ViewResult want = ViewResult::kShown) {
  std::FILE* in = fmemopen(const_cast<char*>(dat.data()), dat.size(), "rb");
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_EQ(viewMessages(in, out), want);
  std::fclose(in);
  // Closing settles text and size, so it comes before they are read; the buffer is malloc's and is
  // freed here.
  std::fclose(out);
  std::string shown(text, size);
  std::free(text);
  return shown;
}

const std::string kProducer = "MESSAGES.DAT, produced by: Produced by TEST\n";
const std::string kFields =
    "  status '-'  number '7      '  date '01-05-27'  time '09:30'\n"
    "  to      'JOHN DOE                 '\n"
    "  from    'SYSOP                    '\n"
    "  subject 'HELLO                    '\n";

TEST(QwkView, ShowsEachLetterAsUtf8TextWithItsHeaderFields) {
  // The count of 2 includes the header itself, so one text block follows and the next header
  // stands at 128 + 2 * 128 = 384. The literal is split before ESC because its E would be read as
  // another hex digit.
  const std::string dat = block("Produced by TEST") + header("JOHN DOE", "2", 12) +
                          block(
                              "A \xC9\xCD\xBB box \x82\xE3\xE3"
                              "ESC \x1B[2J stays out\xE3") +
                          header("JOHN DOE", "1", 0x2C, 0x01);
  EXPECT_EQ(view(dat), kProducer + "\n--- message 1, header at offset 128, conference 12\n" +
                           kFields + "  reference '       '  blocks '2     '\n" +
                           "  | A ╔═╗ box é\n  |\n  | ESC .[2J stays out\n" +
                           "\n--- message 2, header at offset 384, conference 300\n" + kFields +
                           "  reference '       '  blocks '1     '\n");
}

TEST(QwkView, StaysWithinTheFileAndOneBufferWhateverTheHeadersSay) {
  struct Case {
    const char* what;
    std::string dat, shownEnd;
  } cases[] = {
      {"a block count past the end stops at the end",
       block("P") + header("A", "999999", 1) + block("one\xE3") + "half a block", "  | one\n"},
      {"a count of none is a header alone, the next header follows",
       block("P") + header("A", "0", 1) + header("B", "1", 2),
       "conference 2\n  status '-'  number '7      '  date '01-05-27'  time '09:30'\n"
       "  to      'B                        '\n  from    'SYSOP                    '\n"
       "  subject 'HELLO                    '\n  reference '       '  blocks '1     '\n"},
      {"a line without line ends is broken every 256 bytes",
       block("P") + header("A", "4", 1) + std::string(384, 'x'),
       "  | " + std::string(256, 'x') + "\n  | " + std::string(128, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    const std::string shown = view(c.dat);
    // Without this a shorter output would wrap the unsigned difference below and make substr
    // throw.
    ASSERT_GE(shown.size(), c.shownEnd.size()) << c.what << shown;
    EXPECT_EQ(shown.substr(shown.size() - c.shownEnd.size()), c.shownEnd) << c.what << shown;
  }
}

TEST(QwkView, RefusesWhatIsNoMessageFileAndWritesNothing) {
  EXPECT_EQ(view("short", ViewResult::kShort), "");
  // The signature stands in a whole block, so that the first bytes and not the size decide the
  // result.
  EXPECT_EQ(view(block(std::string("PK\x03\x04") + "CONTROL.DAT"), ViewResult::kZip), "");
}

// A stream that yields `data` and then fails with EIO, as a bad sector or a lost share does.
std::FILE* failingAfter(std::string* data) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buf, size_t size) -> ssize_t {
    std::string* rest = static_cast<std::string*>(cookie);
    if (rest->empty()) {
      errno = EIO;
      // -1 marks the stream as failed; 0 would mean a plain end of file.
      return -1;
    }
    const size_t n = std::min(size, rest->size());
    std::memcpy(buf, rest->data(), n);
    rest->erase(0, n);
    return static_cast<ssize_t>(n);
  };
  return fopencookie(data, "rb", io);
}

TEST(QwkView, AFailedReadIsNoEndOfTheFile) {
  // A copy for each round, since the stream eats the string it reads from. The empty one fails on
  // the first read, the other where the text block its count of 2 promises would begin.
  for (std::string data : {std::string(), block("Produced by TEST") + header("JOHN DOE", "2", 1)}) {
    std::FILE* in = failingAfter(&data);
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    errno = 0;
    EXPECT_EQ(viewMessages(in, out), ViewResult::kReadFailed);
    EXPECT_EQ(errno, EIO);
    std::fclose(in);
    std::fclose(out);
    std::free(text);
  }
}

}  // namespace
