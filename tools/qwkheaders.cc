// qwkheaders: shows the letters of a QWK packet's MESSAGES.DAT, read from standard input, on
// the terminal: each message's header fields and its text (see tools/qwk_view.h).
//   unzip -p MYBOARD.QWK MESSAGES.DAT | qwkheaders
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/qwk_view.h"

namespace {

const char kUsage[] =
    "Usage: qwkheaders < MESSAGES.DAT\n"
    "       unzip -p PACKET.QWK MESSAGES.DAT | qwkheaders\n"
    "Shows each message of a QWK MESSAGES.DAT read from standard input: its header\n"
    "fields and its text, converted from code page 437 to UTF-8. See qwkheaders(1).\n";

}  // namespace

// Exit status: 0 when the messages, the usage or the version were asked for and shown, 1 when
// reading or writing failed or the input is of the wrong kind, 2 for wrong arguments.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("qwkheaders (Kestrel mail kit %s)\n", KIT_VERSION);
    return 0;
  }
  // Messages come from standard input alone, so a file name, or an option with anything beside it,
  // ends up here.
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  switch (viewMessages(stdin, stdout)) {
    case ViewResult::kShown:
      return 0;
    case ViewResult::kShort:
      std::fputs("qwkheaders: the input is no MESSAGES.DAT: it holds less than one block\n",
                 stderr);
      return 1;
    case ViewResult::kZip:
      std::fputs(
          "qwkheaders: the input is a zip archive; give its MESSAGES.DAT: "
          "unzip -p PACKET.QWK MESSAGES.DAT | qwkheaders\n",
          stderr);
      return 1;
    case ViewResult::kReadFailed:
      // errno is still as viewMessages left it, since nothing else is called between its return
      // and this line.
      std::fprintf(stderr, "qwkheaders: cannot read standard input: %s\n", std::strerror(errno));
      return 1;
    case ViewResult::kWriteFailed:
      // Leaves the switch for the message below; the other results have returned by then.
      break;
  }
  std::fprintf(stderr, "qwkheaders: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}
