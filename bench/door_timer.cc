// Times one conversion of the door pair in process and reports its peak memory:
//   door_timer pack CAPTURE.TXT DIR          the capture into packet files in DIR
//   door_timer post FILE.MSG CONTROL.DAT OUT  the replies into the door's reply script OUT
// Prints "<seconds> <peak resident kilobytes>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/screen.h"
#include "dorpack/door_capture.h"
#include "dorpost/door_reply.h"
#include "host/fs.h"

namespace {

const ScreenInfo kInfo = {"bench", "Number processed:", 18};

int pack(const char* capturePath, const char* dir, Screen& screen) {
  host::InFile capture;
  if (!capture.open(capturePath, host::FileMode::Raw)) return std::perror(capturePath), 1;
  if (!host::changeToHostDir(dir)) return std::perror(dir), 1;
  convertDoorCapture(capture, "BENCH", "JOHN DOE                 ", screen);
  return 0;
}

int post(const char* msgPath, const char* controlPath, const char* outPath, Screen& screen) {
  host::InFile control, messages;
  if (!control.open(controlPath, host::FileMode::Text)) return std::perror(controlPath), 1;
  if (!messages.open(msgPath, host::FileMode::Raw)) return std::perror(msgPath), 1;
  ConferenceTable table;
  readConferenceList(control, table, *screen.console);
  host::OutFile out;
  if (!out.create(outPath, host::FileMode::Text)) return std::perror(outPath), 1;
  DoorReplyWriter writer(table, true);
  writer.writeOpening(out);
  walkReplies(messages, writer, out, screen);
  return out.close() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  host::Console console;
  console.out = nullptr;
  Screen screen;
  screen.console = &console;
  screen.info = &kInfo;
  auto start = std::chrono::steady_clock::now();
  int status = 2;
  try {
    if (argc >= 4 && std::strcmp(argv[1], "pack") == 0)
      status = pack(argv[2], argv[3], screen);
    else if (argc >= 5 && std::strcmp(argv[1], "post") == 0)
      status = post(argv[2], argv[3], argv[4], screen);
    else
      std::fprintf(stderr, "usage: door_timer pack CAPTURE DIR | post MSG CONTROL OUT\n");
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "conversion failed with status %d\n", failure.status);
    return failure.status;
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  if (status == 0) std::printf("%.3f %ld\n", took.count(), usage.ru_maxrss);
  return status;
}
