// Extracts every member of an archive with the kit's zip module into a directory, on the disk:
//   unzip_speed ARCHIVE DIRECTORY    prints the seconds taken
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/file_system.h"
#include "zip/extract.h"
#include "zip/failure.h"
#include "zip/zip_directory.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unzip_speed ARCHIVE DIRECTORY\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  host::InFile in;
  std::vector<zip::ZipMember> members;
  std::string error;
  if (!host::realFileSystem().openIn(argv[1], host::FileMode::Raw, in) ||
      !zip::readZipDirectory(in, &members, &error)) {
    std::fprintf(stderr, "unzip_speed: cannot read %s %s\n", argv[1], error.c_str());
    return 1;
  }
  for (const zip::ZipMember& m : members) {
    // The bench's own archives hold plain names.
    const std::string path = std::string(argv[2]) + "/" + m.name;
    host::OutFile out;
    if (!host::realFileSystem().create(path.c_str(), host::FileMode::Raw, out)) {
      std::fprintf(stderr, "unzip_speed: cannot create %s\n", path.c_str());
      return 1;
    }
    try {
      zip::extractMember(in, m, out, {}, zip::fastCodec());
    } catch (const zip::Failure& f) {
      std::fprintf(stderr, "unzip_speed: %s\n", f.what());
      return 1;
    }
    if (!out.close()) {
      std::fprintf(stderr, "unzip_speed: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%.3f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
