// Zips files with the kit's zip module, on the disk, each as a member named by its last part:
//   zip_speed ARCHIVE THREADS FILE...    prints the seconds taken
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/file.h"
#include "host/file_system.h"
#include "zip/failure.h"
#include "zip/zip_writer.h"

// Times one zip run from creating the archive to closing it: each input is opened and added in
// argument order, then the writer is finished. The seconds go to stdout only when every step
// succeeds; bad usage returns 2, other reported failures 1.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zip_speed ARCHIVE THREADS FILE...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  host::OutFile out;
  if (!host::realFileSystem().create(argv[1], host::FileMode::Raw, out)) {
    std::fprintf(stderr, "zip_speed: cannot create %s\n", argv[1]);
    return 1;
  }
  try {
    zip::ZipWriter writer(out, zip::zlibCodec(), 6, static_cast<unsigned>(std::atoi(argv[2])));
    for (int i = 3; i < argc; ++i) {
      // Scoped to one pass, so a single input is held open at a time.
      host::InFile in;
      if (!host::realFileSystem().openIn(argv[i], host::FileMode::Raw, in)) {
        std::fprintf(stderr, "zip_speed: cannot open %s\n", argv[i]);
        return 1;
      }
      // "a/b.txt" gives "b.txt", and a name without '/' is used whole; inputs sharing a last part
      // are added under equal names.
      const char* slash = std::strrchr(argv[i], '/');
      writer.add({slash != nullptr ? slash + 1 : argv[i], 0x6000, (45 << 9) | (6 << 5) | 15}, in);
    }
    writer.finish();
  } catch (const zip::Failure& f) {
    std::fprintf(stderr, "zip_speed: %s\n", f.what());
    return 1;
  }
  if (!out.close()) {
    std::fprintf(stderr, "zip_speed: cannot write %s\n", argv[2]);
    return 1;
  }
  // Read after close(), so the closing is timed too.
  std::printf("%.3f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
