// Times an output written under a scratch name and put in place of the earlier one, as the
// runs replace a packet or a reply file, with the sync of the replacement and without it:
//   replace_speed DIRECTORY BYTES RUNS    prints "<synced seconds> <unsynced seconds>"
// Medians of RUNS of each, alternated. The unsynced form is a plain rename, here alone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/fs.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: replace_speed DIRECTORY BYTES RUNS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const size_t bytes = std::strtoull(argv[2], nullptr, 10);
  const int runs = std::max(1, std::atoi(argv[3]));
  const std::string scratch = dir + "/.OUT.QWK.NEW-bench";
  const std::string output = dir + "/OUT.QWK";
  std::vector<unsigned char> block(1 << 16);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 131);
  host::FileSystem& disk = host::realFileSystem();
  // One output written whole, then put in place; false when anything failed.
  auto replace = [&](bool synced) {
    host::OutFile out;
    if (!disk.create(scratch.c_str(), host::FileMode::Raw, out)) return false;
    for (size_t left = bytes; left > 0;) {
      const size_t n = std::min(left, block.size());
      out.write(block.data(), n);
      left -= n;
    }
    if (!out.close()) return false;
    return synced ? disk.replaceFile(scratch.c_str(), output.c_str())
                  : std::rename(scratch.c_str(), output.c_str()) == 0;
  };
  std::vector<double> synced, unsynced;
  for (int i = 0; i < runs; ++i) {
    for (bool sync : {true, false}) {
      // Each starts with nothing of the one before still to write back.
      ::sync();
      const auto start = std::chrono::steady_clock::now();
      if (!replace(sync)) return std::perror("replace_speed"), 1;
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      (sync ? synced : unsynced).push_back(took.count());
    }
  }
  std::printf("%.4f %.4f\n", median(synced), median(unsynced));
}
