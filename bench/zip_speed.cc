// Zips one file as the member MESSAGES.DAT with the kit's zip module, on the disk:
//   zip_speed INPUT ARCHIVE THREADS    prints the seconds taken
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/file.h"
#include "zip/failure.h"
#include "zip/zip_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zip_speed INPUT ARCHIVE THREADS\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  host::InFile in;
  host::OutFile out;
  if (!in.open(argv[1], host::FileMode::Raw) || !out.create(argv[2], host::FileMode::Raw)) {
    std::fprintf(stderr, "zip_speed: cannot open %s or create %s\n", argv[1], argv[2]);
    return 1;
  }
  try {
    zip::ZipWriter writer(out, zip::zlibCodec(), 6, static_cast<unsigned>(std::atoi(argv[3])));
    writer.add({"MESSAGES.DAT", 0x6000, (45 << 9) | (6 << 5) | 15}, in);
    writer.finish();
  } catch (const zip::Failure& f) {
    std::fprintf(stderr, "zip_speed: %s\n", f.what());
    return 1;
  }
  if (!out.close()) {
    std::fprintf(stderr, "zip_speed: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%.3f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
