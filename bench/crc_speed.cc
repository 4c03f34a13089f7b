// Times the CRC-32 of 64 MB, by the chosen form and by the tables:
//   crc_speed    prints "<chosen seconds> <table seconds>"
#include <chrono>
#include <cstdio>
#include <vector>

#include "zip/crc32.h"

namespace {

template <typename F>
double best(F f) {
  double least = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    least = std::min(
        least, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return least;
}

}  // namespace

int main() {
  std::vector<unsigned char> data(64u << 20);
  uint32_t x = 1;
  for (auto& b : data) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
  // In 64 KiB pieces, as the check of unpacked files reads them.
  auto run = [&](auto crc) {
    uint32_t sum = 0;
    for (size_t at = 0; at < data.size(); at += 65536) sum = crc(sum, data.data() + at, 65536);
    return sum;
  };
  uint32_t a = 0, b = 0;
  double chosen = best([&] { a = run(zip::updateCrc32); });
  double tables = best([&] { b = run(zip::updateCrc32Plain); });
  if (a != b) return std::fprintf(stderr, "crc_speed: the forms disagree\n"), 1;
  std::printf("%.4f %.4f\n", chosen, tables);
}
