#include "host/line_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::LineEnds;

// Both widths against the plain rule, on text rich in CR and LF (runs of line ends fill
// pieces with more than four), for every length up to a few pieces and a CR or NUL in each
// place.
TEST(LineScan, FindsEveryLineEndAndStrayByte) {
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
                                    std::string(64, 'a') + "\r"};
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
                    : static_cast<char>('a' + r);
      if (t.back() == '\r' && !strays) t += '\n';
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    std::vector<uint32_t> want, wantStrays;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\n') want.push_back(static_cast<uint32_t>(i));
      if (t[i] == '\0' || (t[i] == '\r' && (i + 1 == t.size() || t[i + 1] != '\n')))
        wantStrays.push_back(static_cast<uint32_t>(i));
    }
    std::vector<unsigned char> text(t.begin(), t.end());
    text.resize(t.size() + host::kScanSpare, ' ');
    for (bool wide : {false, true}) {
      if (wide && !host::wideScanAvailable()) continue;
      std::vector<uint32_t> ends(t.size() + 4), strays(t.size() + 4);
      auto scan = wide ? host::scanLineEndsWide : host::scanLineEndsNarrow;
      LineEnds found = scan(text.data(), t.size(), ends.data(), strays.data());
      ends.resize(found.count);
      strays.resize(found.strays);
      EXPECT_EQ(ends, want) << (wide ? "wide " : "narrow ") << t.size();
      EXPECT_EQ(strays, wantStrays) << (wide ? "wide " : "narrow ") << t.size();
    }
  }
}

}  // namespace
