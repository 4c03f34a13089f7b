// kestcfg: creates a KESTRL.CFG with the fields the kit reads, sets them in one without
// changing any other byte, or shows them.
//   kestcfg [FILE] [--name TEXT] [--packet-dir DIR] [--reply-dir DIR] [--remove-work N]
//   kestcfg [FILE] --show
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/cfgfile.h"
#include "tools/cfgplace.h"
#include "tools/cp437.h"

static const char kUsage[] =
    "usage: kestcfg [FILE] [--name TEXT] [--packet-dir DIR] [--reply-dir DIR]\n"
    "               [--remove-work N]\n"
    "       kestcfg [FILE] --show\n";

static const char kHelp[] =
    "\nSets the fields of Kestrel's KESTRL.CFG that the mail kit reads, creating an\n"
    "843-byte file when there is none and leaving every other byte of one alone;\n"
    "--show prints them. The name is given in UTF-8 and stored in code page 437.\n"
    "Without FILE, the KESTRL.CFG the programs read: KESTDIR's, else the current\n"
    "directory's, else ~/.config/kestrel-kit/KESTRL.CFG.\n\n"
    "  --name TEXT        the user's name (at most 25 characters)\n"
    "  --packet-dir DIR   the directory of the mail packets (at most 63 characters)\n"
    "  --reply-dir DIR    the directory of the reply packets (at most 63 characters)\n"
    "  --remove-work N    non-zero: remove WORK after a good run (-32768 to 65535)\n"
    "  --show             print the four fields\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n\n"
    "An option's value may also follow it after '=' (--name=TEXT).\n\n"
    "See kestcfg(1).\n";

static int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A mistake in the arguments: what it is, then the usage.
static int misused(const std::string& why) {
  std::fprintf(stderr, "kestcfg: %s\n", why.c_str());
  return usage();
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

// The name as Kestrel's files hold it, in code page 437; empty `why` when it is fit to
// store. A control character would end or break a line of CONTROL.DAT, where the packers
// write the name.
static std::string storedName(const char* typed, std::string& name) {
  long bad = 0;
  if (!utf8ToCp437(typed, name, bad)) {
    if (bad < 0) return "the name is not UTF-8 text; nothing was written";
    char code[24];
    std::snprintf(code, sizeof code, "U+%04lX", bad);
    return std::string("the name holds ") + code +
           ", which code page 437 lacks; nothing was written";
  }
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      char code[24];
      std::snprintf(code, sizeof code, "U+%04X", c);
      return std::string("the name holds the control character ") + code +
             ", which would break the lines of a mail packet; nothing was written";
    }
  }
  return "";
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
  if (argc < 2) return usage();
  std::string path;
  bool named = false;
  CfgFields fields;
  bool show = false;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A file whose name begins with '-' is given after "--" or as ./-name.
    if (!options || arg[0] != '-' || arg == "-") {
      if (named) return misused("one file at most, not both " + path + " and " + arg);
      path = arg;
      named = true;
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    size_t equals = arg.find('=');
    std::string opt = arg.substr(0, equals);
    if (opt == "--show") {
      if (equals != std::string::npos) return misused("--show takes no value");
      show = true;
      continue;
    }
    if (opt != "--name" && opt != "--packet-dir" && opt != "--reply-dir" && opt != "--remove-work")
      return misused("unknown option " + opt);
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return misused(opt + " needs a value");
    }
    if (opt == "--name") {
      std::string name;
      std::string why = storedName(value.c_str(), name);
      if (!why.empty()) return failed(why);
      fields.userName = name;
    } else if (opt == "--packet-dir") {
      fields.packetDir = value;
    } else if (opt == "--reply-dir") {
      fields.replyDir = value;
    } else {
      int word;
      if (!parseWord(value.c_str(), word)) {
        std::fprintf(stderr,
                     "kestcfg: --remove-work takes a number from -32768 to 65535, not '%s'\n",
                     value.c_str());
        return 2;
      }
      fields.removeWork = word;
    }
  }
  const bool nothingSet =
      !fields.userName && !fields.packetDir && !fields.replyDir && !fields.removeWork;
  if (show && !nothingSet) return misused("--show sets nothing; give it without fields");
  std::string error;
  if (!named && !defaultCfgPath(!show, path, &error)) return failed(error);
  if (show) {
    CfgFields f;
    if (!readCfgFields(path, f, &error)) return failed(error);
    if (!named) std::fprintf(stderr, "kestcfg: showing %s\n", path.c_str());
    std::printf("userName:   \"%s\"\npacketDir:  \"%s\"\nreplyDir:   \"%s\"\nremoveWork: %d\n",
                cp437ToUtf8(*f.userName).c_str(), f.packetDir->c_str(), f.replyDir->c_str(),
                *f.removeWork);
    return 0;
  }
  bool made = false;
  if (!writeCfgFields(path, fields, &error, &made)) return failed(error);
  // Where the file went is news when the user did not name it, and a new file with no field
  // set is no configuration yet.
  if (made && nothingSet)
    std::fprintf(stderr,
                 "kestcfg: made %s with every field empty; set them with --name, --packet-dir "
                 "and --reply-dir\n",
                 path.c_str());
  else if (!named)
    std::fprintf(stderr, "kestcfg: %s %s\n", made ? "made" : "changed", path.c_str());
  return 0;
}

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}
