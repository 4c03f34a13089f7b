#include "host/fast_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "testing/memory_file.h"

namespace {

using host::LineEnds;

// Every form against the rule, on text rich in CR and LF (runs of line ends fill pieces with
// more than four), for lengths up to a few pieces, a CR, NUL or 0x1A (the end of the text) in
// each place, and the text at every offset from a 16-byte boundary.
TEST(FastScan, FindsEveryLineEndAndStrayByte) {
  uint32_t seed = 99;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::vector<std::string> texts = {"",
                                    "\n",
                                    "\r",
                                    "\r\n",
                                    "a\rb\n",
                                    std::string("\0", 1),
                                    std::string(63, 'a') + std::string("\0\r\n", 3),
                                    std::string(64, '\n'),
                                    std::string(63, 'a') + "\r\n",
                                    std::string(64, 'a') + "\r",
                                    "\x1a\n",
                                    std::string(63, 'a') + "\r\x1a\n",
                                    std::string(64, '\n') + "\x1a\n\r\0",
                                    std::string(127, 'b') + "\x1a"};
  for (int i = 0; i < 300; ++i) {
    std::string t;
    size_t len = next(200);
    bool strays = next(3) == 0;
    for (size_t j = 0; j < len; ++j) {
      unsigned r = next(16);
      t += r == 0   ? '\n'
           : r == 1 ? (strays ? '\r' : 'x')
           : r == 2 ? '\r'
           : r == 3 ? (strays ? '\0' : 'y')
           : r == 4 ? (next(40) == 0 ? '\x1a' : 'z')
                    : static_cast<char>('a' + r);
      if (t.back() == '\r' && !strays) t += '\n';
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    // The text ends at its first 0x1A; a CR before it is lone.
    const size_t textEnd = std::min(t.find('\x1a'), t.size());
    std::vector<uint32_t> want, wantStrays;
    for (size_t i = 0; i < textEnd; ++i) {
      if (t[i] == '\n') want.push_back(static_cast<uint32_t>(i));
      if (t[i] == '\0' || (t[i] == '\r' && (i + 1 == textEnd || t[i + 1] != '\n')))
        wantStrays.push_back(static_cast<uint32_t>(i));
    }
    for (size_t offset = 0; offset < 16; ++offset) {
      alignas(16) unsigned char text[512];
      std::memset(text, ' ', sizeof text);
      std::memcpy(text + offset, t.data(), t.size());
      for (int form = 0; form < 2; ++form) {
        auto scan = form == 0 ? host::scanLineEndsPlain : host::scanLineEnds;
        std::vector<uint32_t> ends(t.size() + host::kScanTableSpare),
            strays(t.size() + host::kScanTableSpare);
        LineEnds found = scan(text + offset, t.size(), ends.data(), strays.data());
        ends.resize(found.count);
        strays.resize(found.strays);
        EXPECT_EQ(ends, want) << "form " << form << ", length " << t.size() << ", offset "
                              << offset;
        EXPECT_EQ(strays, wantStrays) << "form " << form << ", length " << t.size();
        EXPECT_EQ(found.text, textEnd) << "form " << form << ", length " << t.size();
      }
    }
  }
}

// Exactly the bytes asked for, at every length around the fixed copies' sizes and every
// offset of both ends: nothing before or behind them is written.
TEST(FastScan, CopiesALineExactly) {
  alignas(16) unsigned char from[256], to[256];
  for (size_t i = 0; i < sizeof from; ++i) from[i] = static_cast<unsigned char>(i * 7 + 1);
  for (size_t n = 0; n <= 100; ++n)
    for (size_t at = 0; at < 16; ++at) {
      std::memset(to, 0, sizeof to);
      host::copyLine(to + 16 + at, from + (at * 5) % 16, n);
      for (size_t i = 0; i < sizeof to; ++i) {
        bool inside = i >= 16 + at && i < 16 + at + n;
        unsigned char want = inside ? from[(at * 5) % 16 + (i - 16 - at)] : 0;
        ASSERT_EQ(to[i], want) << "length " << n << ", offset " << at << ", byte " << i;
      }
    }
}

// With spare bytes, a line's bytes land as copyLine puts them; a line under 16 bytes also
// brings the bytes behind it up to 16, and nothing at all is written further.
TEST(FastScan, CopiesALineWithSpareWithinItsSpare) {
  alignas(16) unsigned char from[256], to[256];
  for (size_t i = 0; i < sizeof from; ++i) from[i] = static_cast<unsigned char>(i * 7 + 1);
  for (size_t n = 0; n <= 100; ++n)
    for (size_t at = 0; at < 16; ++at) {
      std::memset(to, 0, sizeof to);
      const unsigned char* source = from + (at * 5) % 16;
      host::copyLineWithSpare(to + 16 + at, source, n);
      size_t reach = n;
#if !defined(KIT_PORTABLE)
      reach = std::max(n, host::kLineCopySpare);
#endif
      for (size_t i = 0; i < sizeof to; ++i) {
        bool inside = i >= 16 + at && i < 16 + at + reach;
        unsigned char want = inside ? source[i - 16 - at] : 0;
        ASSERT_EQ(to[i], want) << "length " << n << ", offset " << at << ", byte " << i;
      }
    }
}

// A slot's line against the byte-at-a-time reading, on slots with a few LF, CR, NUL and '*'
// bytes in random places (or none) and at every offset from a 16-byte boundary.
TEST(FastScan, ReadsASlotLineAsThePlainReadDoes) {
  uint32_t seed = 7;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // The rule on a few slots: a read ends after its LF or at 79 bytes, the text at its first
  // CR, NUL or LF; a '*' anywhere in the slot counts.
  struct Case {
    std::string head;
    size_t taken, end;
    bool starred;
  } cases[] = {{"ab\r\ncd\n", 4, 2, false},
               {"a*b\n", 4, 3, true},
               {"\n", 1, 0, false},
               {std::string("x\0y\n", 4), 4, 1, false},
               {"", 79, 79, false}};
  for (const Case& c : cases) {
    std::string slot = c.head + std::string(host::kSlotSize - c.head.size(), 'z');
    for (bool starAtEnd : {false, true}) {
      if (starAtEnd) slot.back() = '*';
      for (auto find : {host::findSlotLinePlain, host::findSlotLine}) {
        host::SlotLine got = find(reinterpret_cast<const unsigned char*>(slot.data()));
        EXPECT_EQ(got.taken, c.taken) << c.head;
        EXPECT_EQ(got.end, c.end) << c.head;
        EXPECT_EQ(got.starred, c.starred || starAtEnd) << c.head;
      }
    }
  }
  const char specials[] = {'\n', '\r', '\0', '*'};
  for (int round = 0; round < 2000; ++round) {
    unsigned char slot[host::kSlotSize];
    for (unsigned char& c : slot) c = static_cast<unsigned char>('a' + next(26));
    for (unsigned k = next(5); k > 0; --k) slot[next(host::kSlotSize)] = specials[next(4)];
    size_t offset = round % 16;
    alignas(16) unsigned char in[host::kSlotSize + 16];
    std::memcpy(in + offset, slot, sizeof slot);
    host::SlotLine plain = host::findSlotLinePlain(slot);
    host::SlotLine fast = host::findSlotLine(in + offset);
    std::string text(reinterpret_cast<const char*>(slot), sizeof slot);
    ASSERT_EQ(fast.taken, plain.taken) << text;
    ASSERT_EQ(fast.end, plain.end) << text;
    ASSERT_EQ(fast.starred, plain.starred) << text;
  }
}

// Stored text against the byte-at-a-time copy, on inputs rich in LF and mark bytes, for
// every room from none to more than the output (a CR LF pair is never split), both line ends
// and the input at every offset from a 16-byte boundary; nothing is written past the room.
TEST(FastScan, CopiesLineEndsAsThePlainCopyDoes) {
  uint32_t seed = 3;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  constexpr unsigned char kMark = 0xE3;
  for (int round = 0; round < 300; ++round) {
    std::vector<unsigned char> text(next(400));
    unsigned density = 2 + next(60);
    for (unsigned char& c : text) {
      unsigned r = next(density);
      c = r == 0 ? '\n' : r == 1 ? kMark : static_cast<unsigned char>('a' + next(26));
    }
    size_t offset = round % 16;
    std::vector<unsigned char> in(offset + text.size());
    std::copy(text.begin(), text.end(), in.begin() + offset);
    for (bool crlf : {false, true}) {
      for (size_t room = 0; room <= 2 * text.size() + 2; room += 1 + next(40)) {
        std::vector<unsigned char> want(room + 16, '#'), got(room + 16, '#');
        size_t wantUsed, gotUsed;
        size_t wantN = host::copyLineEndsPlain(text.data(), text.size(), want.data(), room, kMark,
                                               crlf, wantUsed);
        size_t gotN = host::copyLineEnds(in.data() + offset, text.size(), got.data(), room, kMark,
                                         crlf, gotUsed);
        ASSERT_EQ(gotN, wantN) << "length " << text.size() << ", room " << room;
        ASSERT_EQ(gotUsed, wantUsed) << "length " << text.size() << ", room " << room;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + gotN, want.begin()));
        ASSERT_TRUE(
            std::all_of(got.begin() + room, got.end(), [](unsigned char c) { return c == '#'; }));
      }
    }
  }
  // The rule itself, on one line end of each kind.
  const unsigned char line[] = {'a', '\n', 'b', kMark, 'c'};
  unsigned char out[16];
  size_t used;
  ASSERT_EQ(host::copyLineEndsPlain(line, sizeof line, out, sizeof out, kMark, true, used), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 7), "a\r\nb\r\nc");
  EXPECT_EQ(used, sizeof line);
  ASSERT_EQ(host::copyLineEndsPlain(line, sizeof line, out, 3, kMark, true, used), 3u);
  EXPECT_EQ(used, 2u);
}

// The search for either of two bytes against the plain one at every start and end of a
// buffer with a few of them (none, one, both, the second byte first); the groups of blanks
// dropped from the end are all blanks, and the group before them is not.
TEST(FastScan, FindsEitherByteAndDropsBlankGroups) {
  uint32_t seed = 11;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text(48, ' ');
    for (char& c : text) c = next(3) == 0 ? ' ' : static_cast<char>('a' + next(26));
    for (unsigned k = next(3); k > 0; --k) text[next(48)] = next(2) ? '\n' : '\xE3';
    const char* base = text.data();
    for (size_t from = 0; from <= 16; ++from)
      for (size_t to = from; to <= text.size(); ++to)
        ASSERT_EQ(host::findEither(base + from, base + to, 0xE3, '\n'),
                  host::findEitherPlain(base + from, base + to, 0xE3, '\n'))
            << text << " from " << from << " to " << to;
    for (size_t n = 0; n <= text.size(); ++n) {
      size_t kept = host::withoutBlankGroups(base, n);
      ASSERT_EQ((n - kept) % 8, 0u);
      ASSERT_EQ(text.substr(kept, n - kept), std::string(n - kept, ' ')) << n;
      if (kept >= 8) {
        ASSERT_NE(text.substr(kept - 8, 8), std::string(8, ' ')) << n;
      }
    }
  }
  std::string padded = "text" + std::string(20, ' ');
  EXPECT_EQ(host::withoutBlankGroups(padded.data(), padded.size()), 8u);
}

// The search for a mark against the library's at every length of text and mark, over few
// letters so that the first two bytes match often; marks at the first and the last start.
TEST(FastScan, FindsMarksAsTheLibraryDoes) {
  uint32_t seed = 5;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text(next(100), ' ');
    for (char& c : text) c = "ReR: Y"[next(6)];
    for (size_t m = 2; m <= 9; ++m) {
      std::string mark(m, ' ');
      for (char& c : mark) c = "ReR: Y"[next(6)];
      if (text.size() >= m && next(3) == 0) mark = text.substr(next(text.size() - m + 1), m);
      for (size_t from = 0; from < 3 && from <= text.size(); ++from) {
        std::string_view view = std::string_view(text).substr(from);
        ASSERT_EQ(host::findMark(view, mark), host::findMarkPlain(view, mark))
            << view << " / " << mark;
      }
    }
  }
  for (size_t n = 2; n <= 40; ++n) {
    std::string text(n, 'x');
    text.replace(n - 2, 2, "#:");
    EXPECT_EQ(host::findMark(text, "#:"), n - 2) << n;
    text.replace(0, 2, "#:");
    EXPECT_EQ(host::findMark(text, "#:"), 0u) << n;
    EXPECT_EQ(host::findMark(text, "#:x"), n > 4 ? 0u : std::string_view::npos) << n;
  }
}

// Short text lines read into a caller's area of exactly `max` + 1 bytes, the last one ending
// at the input's very end: the fixed copy of a short line stays inside the area and the
// file's buffer (the sanitizer build checks both), and each line reads as it stands.
TEST(FastScan, ShortTextLinesStayInsideTheCallersArea) {
  const std::string input = "a\r\n\r\nquote\n> ok\r\nsigned,\nxyzzy";
  const std::vector<std::string> want = {"a", "", "quote", "> ok", "signed,", "xyzzy"};
  for (size_t max : {size_t{8}, size_t{14}, size_t{15}, size_t{16}, size_t{79}}) {
    std::string bytes = input + "\n";  // the last LF is the input's last byte
    kit_testing::MemoryBytes memory(bytes);
    host::InFile in;
    in.open(memory, host::FileMode::Text);
    std::unique_ptr<char[]> area(new char[max + 1]);
    std::vector<std::string> got;
    for (long n; (n = in.readLineText(area.get(), max)) >= 0;) got.emplace_back(area.get(), n);
    EXPECT_EQ(got, want) << max;
  }
}

}  // namespace
