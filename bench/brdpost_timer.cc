// Times one BRDPOST conversion in process and reports its peak memory:
//   brdpost_timer FILE.MSG CONTROL.DAT OUT.PCB
// The conference list is read, then the replies are written as the board's reply file.
// Prints "<seconds> <peak resident kilobytes>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "brdpost/board_reply.h"
#include "common/screen.h"

namespace {

const ScreenInfo kInfo = {"bench", "Number processed:", 18};

int post(const char* msgPath, const char* controlPath, const char* outPath, Screen& screen) {
  host::InFile control, messages;
  if (!control.open(controlPath, host::FileMode::Text)) return std::perror(controlPath), 1;
  if (!messages.open(msgPath, host::FileMode::Raw)) return std::perror(msgPath), 1;
  ConferenceTable table;
  readConferenceList(control, table, *screen.console);
  host::OutFile out;
  if (!out.create(outPath, host::FileMode::Text)) return std::perror(outPath), 1;
  BoardReplyWriter writer(table, true);
  writer.writeOpening(out);
  walkReplies(messages, writer, out, screen);
  return out.close() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: brdpost_timer FILE.MSG CONTROL.DAT OUT.PCB\n");
    return 2;
  }
  host::Console console;
  console.out = nullptr;
  Screen screen;
  screen.console = &console;
  screen.info = &kInfo;
  auto start = std::chrono::steady_clock::now();
  int status = post(argv[1], argv[2], argv[3], screen);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  if (status == 0) std::printf("%.3f %ld\n", took.count(), usage.ru_maxrss);
  return status;
}
