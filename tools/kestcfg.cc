// kestcfg: creates a KESTRL.CFG for tests and the demo, or shows the fields of one.
//   kestcfg FILE [--name TEXT] [--packet-dir DIR] [--reply-dir DIR] [--remove-work N]
//   kestcfg FILE --show
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cfgfile.h"

static const char kUsage[] =
    "usage: kestcfg FILE [--name TEXT] [--packet-dir DIR] [--reply-dir DIR] "
    "[--remove-work N]\n       kestcfg FILE --show\n";

static int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A 16-bit value as a signed or an unsigned number: decimal digits, an optional minus sign,
// nothing else.
static bool parseWord(const char* text, int& value) {
  const char* p = text[0] == '-' ? text + 1 : text;
  if (*p == '\0') return false;
  long n = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > 65535) return false;
  }
  if (text[0] == '-') n = -n;
  if (n < -32768) return false;
  value = static_cast<int>(n);
  return true;
}

int main(int argc, char** argv) {
  // Asked for, the usage is the answer (standard output, status 0), not a complaint.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("kestcfg 1.0");
      return 0;
    }
  }
  if (argc < 2) return usage();
  std::string path = argv[1];
  CfgFields fields;
  bool show = false;
  for (int i = 2; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--show") {
      show = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (opt == "--name")
      fields.userName = value;
    else if (opt == "--packet-dir")
      fields.packetDir = value;
    else if (opt == "--reply-dir")
      fields.replyDir = value;
    else if (opt == "--remove-work") {
      int word;
      if (!parseWord(value, word)) {
        std::fprintf(stderr,
                     "kestcfg: --remove-work takes a number from -32768 to 65535, not '%s'\n",
                     value);
        return 2;
      }
      fields.removeWork = word;
    } else
      return usage();
  }
  std::string error;
  if (show) {
    CfgFields f;
    if (!readCfgFields(path, f, &error)) {
      std::fprintf(stderr, "kestcfg: %s\n", error.c_str());
      return 1;
    }
    std::printf("userName:   \"%s\"\npacketDir:  \"%s\"\nreplyDir:   \"%s\"\nremoveWork: %d\n",
                f.userName->c_str(), f.packetDir->c_str(), f.replyDir->c_str(), *f.removeWork);
    return 0;
  }
  if (!writeCfgFields(path, fields, &error)) {
    std::fprintf(stderr, "kestcfg: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
