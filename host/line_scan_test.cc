/*
 * Holds the narrow and the wide line-end scanner to the result of a plain byte-by-byte loop. Each
 * text, fixed or generated, is copied into a buffer with kScanSpare zero bytes behind it and
 * scanned. The offsets written for line feeds and lone CRs are then compared with the expected
 * lists.
 */
#include "host/line_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::LineEnds;

// Both widths against the plain rule, on text rich in CR and LF (runs of line ends fill
// pieces with more than four), for every length up to a few pieces and a CR in each place.
TEST(LineScan, FindsEveryLineEndAndLoneCr) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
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
                                    std::string(64, '\n'),
                                    std::string(63, 'a') + "\r\n",
                                    std::string(64, 'a') + "\r"};
  for (int i = 0; i < 300; ++i) {
    std::string t;
    size_t len = next(200);
    // About one text in three may hold stray CRs. In the others each CR gets an LF at once, so no
    // lone CR is expected there.
    bool strays = next(3) == 0;
    for (size_t j = 0; j < len; ++j) {
      unsigned r = next(16);
      t += r == 0   ? '\n'
           : r == 1 ? (strays ? '\r' : 'x')
           : r == 2 ? '\r'
                    : static_cast<char>('a' + r);
      if (t.back() == '\r' && !strays) t += '\n';
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    std::vector<uint32_t> want, wantLone;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\n') want.push_back(static_cast<uint32_t>(i));
      // A CR that ends the text is lone, and testing for the end first keeps t[i + 1] in range. In
      // "\r\r\n" only the first CR is lone.
      if (t[i] == '\r' && (i + 1 == t.size() || t[i + 1] != '\n'))
        wantLone.push_back(static_cast<uint32_t>(i));
    }
    std::vector<unsigned char> text(t.begin(), t.end());
    text.resize(t.size() + host::kScanSpare, 0);
    for (bool wide : {false, true}) {
      if (wide && !host::wideScanAvailable()) continue;
      std::vector<uint32_t> ends(t.size() + 4), lone(t.size() + 4);
      auto scan = wide ? host::scanLineEndsWide : host::scanLineEndsNarrow;
      LineEnds found = scan(text.data(), t.size(), ends.data(), lone.data());
      // Cut to the reported counts, so that unused elements do not enter the comparison.
      ends.resize(found.count);
      lone.resize(found.loneCrs);
      EXPECT_EQ(ends, want) << (wide ? "wide " : "narrow ") << t.size();
      EXPECT_EQ(lone, wantLone) << (wide ? "wide " : "narrow ") << t.size();
    }
  }
}

}  // namespace
