// kestcfg: creates a KESTRL.CFG with the fields the kit reads, sets them in one without
// changing any other byte, or shows them.
//   kestcfg FILE [--name TEXT] [--packet-dir DIR] [--reply-dir DIR] [--remove-work N]
//   kestcfg FILE --show
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/cfgfile.h"
#include "tools/cp437.h"

static const char kUsage[] =
    "usage: kestcfg FILE [--name TEXT] [--packet-dir DIR] [--reply-dir DIR] "
    "[--remove-work N]\n       kestcfg FILE --show\n";

static const char kHelp[] =
    "\nSets the fields of Kestrel's KESTRL.CFG that the mail kit reads, creating an\n"
    "843-byte file when there is none and leaving every other byte of one alone;\n"
    "--show prints them. The name is given in UTF-8 and stored in code page 437.\n\n"
    "  --name TEXT        the user's name (at most 25 characters)\n"
    "  --packet-dir DIR   the directory of the mail packets (at most 63 characters)\n"
    "  --reply-dir DIR    the directory of the reply packets (at most 63 characters)\n"
    "  --remove-work N    non-zero: WORK is removed after a good run (-32768 to 65535)\n"
    "  --show             print the four fields\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n\n"
    "See kestcfg(1).\n";

static int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

static int failed(const std::string& why) {
  std::fprintf(stderr, "kestcfg: %s\n", why.c_str());
  return 1;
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

static int run(int argc, char** argv) {
  // Asked for, the usage is the answer (standard output, status 0), not a complaint; nothing
  // is touched.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestcfg 1.0 (Kestrel mail kit %s)\n", KIT_VERSION);
      return 0;
    }
  }
  // The file comes first; an option there (kestcfg --show) is a mistake, never a file name
  // (a file so named is given as ./-name).
  if (argc < 2 || argv[1][0] == '-') return usage();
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
    if (opt == "--name") {
      // Kestrel's files hold code page 437; a name typed on a UTF-8 terminal is converted.
      std::string name;
      long bad = 0;
      if (!utf8ToCp437(value, name, bad)) {
        if (bad < 0) return failed("the name is not UTF-8 text; nothing was written");
        char code[24];
        std::snprintf(code, sizeof code, "U+%04lX", bad);
        return failed(std::string("the name holds ") + code +
                      ", which code page 437 lacks; nothing was written");
      }
      fields.userName = name;
    } else if (opt == "--packet-dir") {
      fields.packetDir = value;
    } else if (opt == "--reply-dir") {
      fields.replyDir = value;
    } else if (opt == "--remove-work") {
      int word;
      if (!parseWord(value, word)) {
        std::fprintf(stderr,
                     "kestcfg: --remove-work takes a number from -32768 to 65535, not '%s'\n",
                     value);
        return 2;
      }
      fields.removeWork = word;
    } else {
      return usage();
    }
  }
  std::string error;
  if (show) {
    CfgFields f;
    if (!readCfgFields(path, f, &error)) return failed(error);
    std::printf("userName:   \"%s\"\npacketDir:  \"%s\"\nreplyDir:   \"%s\"\nremoveWork: %d\n",
                cp437ToUtf8(*f.userName).c_str(), f.packetDir->c_str(), f.replyDir->c_str(),
                *f.removeWork);
    return 0;
  }
  if (!writeCfgFields(path, fields, &error)) return failed(error);
  return 0;
}

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}
