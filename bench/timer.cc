// Times one conversion in process and reports its peak memory:
//   timer brdpack CAPTURE.CAP DIR            the board capture into packet files in DIR
//   timer dorpack CAPTURE.TXT DIR            the door capture into packet files in DIR
//   timer brdpost FILE.MSG CONTROL.DAT OUT   the replies into the board's reply file OUT
//   timer dorpost FILE.MSG CONTROL.DAT OUT   the replies into the door's reply script OUT
// Prints "<seconds> <peak resident kilobytes> <CPU seconds of the converting thread>", the last
// without the threads that read ahead and write behind, and less moved by the machine's load
// than the first. QWK_LAYOUT=standard packs in the standard layout.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "brdpack/capture.h"
#include "brdpost/board_reply.h"
#include "common/screen.h"
#include "dorpack/door_capture.h"
#include "dorpost/door_reply.h"
#include "host/env.h"
#include "host/fs.h"
#include "packet/qwk_layout.h"

namespace {

const ScreenInfo kInfo = {"bench", "Number processed:", 18};
const char kUser[] = "JOHN DOE                 ";

int pack(bool board, const char* capturePath, const char* dir, Screen& screen) {
  host::InFile capture;
  if (!host::realFileSystem().openIn(capturePath,
                                     board ? host::FileMode::Text : host::FileMode::Raw, capture))
    return std::perror(capturePath), 1;
  if (!host::changeToHostDir(dir)) return std::perror(dir), 1;
  QwkLayout layout = QwkLayout::kKestrel;
  if (const char* word = host::getEnv("QWK_LAYOUT")) parseQwkLayout(word, layout);
  if (board)
    convertCaptureStream(capture, capturePath, "BENCH", kUser, screen, host::realFileSystem(),
                         PacketLimits(), layout);
  else
    convertDoorCapture(capture, "BENCH", kUser, screen, host::realFileSystem(), PacketLimits(),
                       layout);
  return 0;
}

template <typename Writer>
int post(const char* msgPath, const char* controlPath, const char* outPath, Screen& screen) {
  host::InFile control, messages;
  if (!host::realFileSystem().openIn(controlPath, host::FileMode::Text, control))
    return std::perror(controlPath), 1;
  if (!host::realFileSystem().openIn(msgPath, host::FileMode::Raw, messages))
    return std::perror(msgPath), 1;
  ConferenceTable table;
  readConferenceList(control, table, *screen.console);
  host::OutFile out;
  if (!host::realFileSystem().create(outPath, host::FileMode::Text, out))
    return std::perror(outPath), 1;
  Writer writer(table, true);
  writer.writeOpening(out);
  walkReplies(messages, writer, out, screen);
  return out.close() ? 0 : 1;
}

int convert(int argc, char** argv, Screen& screen) {
  std::string what = argc >= 2 ? argv[1] : "";
  if (argc == 4 && (what == "brdpack" || what == "dorpack"))
    return pack(what == "brdpack", argv[2], argv[3], screen);
  if (argc == 5 && what == "brdpost")
    return post<BoardReplyWriter>(argv[2], argv[3], argv[4], screen);
  if (argc == 5 && what == "dorpost")
    return post<DoorReplyWriter>(argv[2], argv[3], argv[4], screen);
  std::fprintf(
      stderr, "usage: timer brdpack|dorpack CAPTURE DIR | timer brdpost|dorpost MSG CONTROL OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  host::Console console;
  console.out = nullptr;
  Screen screen;
  screen.console = &console;
  screen.info = &kInfo;
  auto start = std::chrono::steady_clock::now();
  int status;
  try {
    status = convert(argc, argv, screen);
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "conversion failed with status %d\n", failure.status);
    return failure.status;
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage usage, own;
  getrusage(RUSAGE_SELF, &usage);
  getrusage(RUSAGE_THREAD, &own);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  if (status == 0)
    std::printf("%.3f %ld %.3f\n", took.count(), usage.ru_maxrss,
                seconds(own.ru_utime) + seconds(own.ru_stime));
  return status;
}
