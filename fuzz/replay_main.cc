// Runs a fuzz target once on every file of the directories (or files) named on the command
// line: the seed corpus and the kept regression cases, replayed in every ordinary build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/path_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    fs::path p = argv[i];
    if (fs::is_directory(p)) {
      for (const auto& entry : fs::directory_iterator(p))
        if (entry.is_regular_file() && entry.path().filename() != ".keep")
          inputs.push_back(entry.path());
    } else if (fs::is_regular_file(p)) {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay %s (%zu bytes)\n", p.c_str(), bytes.size());
    // A copy of exactly the input's size, so that a read past its end shows under ASan.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // libFuzzer hands over a valid pointer even for an empty input.
    static const uint8_t kNothing = 0;
    // The target's run stays off the disk, where the watching library is loaded (the replays
    // of `make check` run under it: testing/path_call_preload.cc).
    kit_testing::PathCallWatch watch;
    LLVMFuzzerTestOneInput(data.empty() ? &kNothing : data.data(), data.size());
    std::string first;
    if (const unsigned long calls = watch.close(&first)) {
      std::fprintf(stderr, "replay %s: %lu calls that take a path; the first: %s\n", p.c_str(),
                   calls, first.c_str());
      return 1;
    }
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
