// Writes a deterministic synthetic board capture:
//   gen_capture OUT.CAP BYTES CONFERENCES [SEED [short]]
// BYTES may end in K or M; `short` makes every body line 1 to 15 characters long, the
// costliest text per byte for a conversion. The conferences follow each other in equal shares;
// headers stand in their columns, bodies vary in length (some lines longer than 79 characters, some
// blank, a quarter of them 1 to 15 characters as quotes, greetings and signatures are: a
// sixth of all lines), some messages are echoed, answer others, are private or addressed
// to JOHN DOE.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A 64-bit linear congruential generator whose arithmetic wraps modulo 2^64. One instance feeds
// every choice in the capture, so adding, dropping or moving a single draw changes everything
// written after it.
struct Random {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so only the top 31 are handed
    // out.
    return static_cast<uint32_t>(state >> 33);
  }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t below(uint32_t n) { return next() % n; }
};

const char* const kNames[] = {"JOHN DOE", "SAM SENDER", "MARY MAKER", "PAT POSTER",
                              "ALL",      "LEE LURKER", "KIM KEYS",   "ROBIN READER",
                              "SYSOP",    "TERRY TYPER"};
// The draws index these lists with the literal counts 10, 22 and 8, which must change along with
// the lists.
const char* const kWords[] = {"the",  "packet",     "board",    "message", "offline", "reader",
                              "QWK",  "conference", "reply",    "door",    "modem",   "upload",
                              "file", "a",          "is",       "to",      "and",     "of",
                              "BBS",  "capture",    "download", "echo"};
const char* const kConferences[] = {"MAIN BOARD", "SUPPORT",   "PROGRAMMING", "FOR SALE",
                                    "GAMES",      "HAM RADIO", "OS/2",        "NETMAIL"};

// Pads with blanks up to `col`, then overwrites in place; earlier text reaching past `col` loses
// the characters covered.
void put(std::string& line, size_t col, const std::string& text) {
  if (line.size() < col + text.size()) line.resize(col + text.size(), ' ');
  line.replace(col, text.size(), text);
}

// Past the eighth, names repeat with a number: 9 gives "SUPPORT 1".
std::string conferenceName(int i) {
  std::string name = kConferences[i % 8];
  if (i >= 8) {
    // Appended piece by piece: " " + to_string() trips a false -Wrestrict in GCC 12.
    name += ' ';
    name += std::to_string(i / 8);
  }
  return name;
}

// "2M" gives 2097152; text without leading digits gives 0.
long long parseSize(const char* text) {
  char* end = nullptr;
  long long n = std::strtoll(text, &end, 10);
  if (*end == 'K' || *end == 'k') n *= 1024;
  if (*end == 'M' || *end == 'm') n *= 1024 * 1024;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: gen_capture OUT.CAP BYTES CONFERENCES [SEED [short]]\n");
    return 2;
  }
  long long target = parseSize(argv[2]);
  int conferences = std::max(1, std::atoi(argv[3]));
  Random rnd{argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1990};
  const bool shortLines = argc > 5 && std::string(argv[5]) == "short";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return std::perror(argv[1]), 1;

  long long written = 0;
  auto line = [&](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fwrite("\r\n", 1, 2, out);
    written += static_cast<long long>(text.size()) + 2;
  };
  line("   THE KESTREL BENCH BOARD          03-15-91");
  line("   Capture of new messages");
  line("");

  long long number = 10000;
  while (written < target) {
    int conf = static_cast<int>(written * conferences / target);
    std::string l0;
    put(l0, 0,
        "Date: 03-1" + std::to_string(rnd.below(10)) + "-91 (" +
            std::to_string(10 + rnd.below(14)) + ":" + std::to_string(10 + rnd.below(50)) + ")");
    put(l0, 36, "Number: " + std::to_string(++number));
    if (rnd.below(4) == 0) put(l0, 50, "(Echo)");
    line(l0);

    std::string l1;
    put(l1, 0, std::string("  To: ") + (rnd.below(20) == 0 ? "JOHN DOE" : kNames[rnd.below(10)]));
    put(l1, 36,
        "Refer#: " +
            (rnd.below(3) == 0 ? std::to_string(number - 1 - rnd.below(50)) : std::string("NONE")));
    line(l1);
    std::string l2;
    put(l2, 0, std::string("From: ") + kNames[rnd.below(10)]);
    put(l2, 38, rnd.below(2) ? "Read: YES" : "Read: NO");
    line(l2);
    std::string l3;
    put(l3, 0, std::string("Subj: RE: ") + kWords[rnd.below(22)] + " " + kWords[rnd.below(22)]);
    put(l3, 36, rnd.below(10) == 0 ? "Status: RECEIVER ONLY" : "Status: PUBLIC MESSAGE");
    line(l3);
    std::string l4;
    put(l4, 0, "Conf: " + conferenceName(conf) + " (" + std::to_string(conf) + ")");
    put(l4, 36, "Read Type: GENERAL (+)");
    line(l4);
    line("");

    uint32_t lines = 1 + rnd.below(rnd.below(8) == 0 ? 120 : 30);
    for (uint32_t i = 0; i < lines; ++i) {
      uint32_t kind = rnd.below(12);
      if (kind == 0) {
        line("");
        continue;
      }
      size_t width = 20 + rnd.below(59);
      if (kind == 1) width = 100 + rnd.below(60);
      if ((kind >= 3 && kind <= 5) || shortLines) width = 1 + rnd.below(15);
      std::string text = kind == 2 ? "> " : "";
      while (text.size() < width) {
        text += kWords[rnd.below(22)];
        text += ' ';
      }
      text.resize(width);
      line(text);
    }
    line("");
  }
  std::fputc(0x1A, out);
  return std::fclose(out) == 0 ? 0 : 1;
}
