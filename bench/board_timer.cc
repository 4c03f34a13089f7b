// Times one board capture conversion in process and reports its peak memory:
//   board_timer CAPTURE.CAP DIR    the capture into packet files in DIR
// Prints "<seconds> <peak resident kilobytes>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "brdpack/capture.h"
#include "common/screen.h"
#include "host/fs.h"

namespace {

const ScreenInfo kInfo = {"bench", "Number processed:", 18};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: board_timer CAPTURE.CAP DIR\n");
    return 2;
  }
  host::Console console;
  console.out = nullptr;
  Screen screen;
  screen.console = &console;
  screen.info = &kInfo;
  auto start = std::chrono::steady_clock::now();
  try {
    host::InFile capture;
    if (!capture.open(argv[1], host::FileMode::Text)) return std::perror(argv[1]), 1;
    if (!host::changeToHostDir(argv[2])) return std::perror(argv[2]), 1;
    convertCaptureStream(capture, argv[1], "BENCH", "JOHN DOE                 ", screen);
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "conversion failed with status %d\n", failure.status);
    return failure.status;
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %ld\n", took.count(), usage.ru_maxrss);
  return 0;
}
