// The board capture conversion on arbitrary capture text, again under limits small enough
// that messages are streamed and continued, and the capture's lines as the conversion reads
// them against the plain text-mode rule.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "brdpack/capture.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"

namespace {

// Lines of at most 79 characters: CR bytes dropped, the text ending at the first 0x1A, a
// longer line coming as several, the text of each ending at its first NUL.
void checkCaptureLines(const uint8_t* data, size_t size) {
  constexpr size_t kMax = 79;
  std::vector<std::string> want;
  std::string piece;
  bool open = false;
  for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
    if (data[i] == '\r') continue;
    open = true;
    if (data[i] == '\n') {
      want.push_back(piece);
      piece.clear();
      open = false;
      continue;
    }
    piece += static_cast<char>(data[i]);
    if (piece.size() == kMax) {
      want.push_back(piece);
      piece.clear();
      open = false;
    }
  }
  if (open) want.push_back(piece);
  for (std::string& line : want) line.resize(std::strlen(line.c_str()));
  host::InFile in;
  in.openMemory(data, size, host::FileMode::Text);
  char buf[kMax + 1];
  size_t got = 0;
  for (long n; (n = in.readLineText(buf, kMax)) >= 0; ++got) {
    if (got >= want.size() || std::string(buf, static_cast<size_t>(n)) != want[got] ||
        buf[n] != '\0')
      fuzzing::finding("capture line differs from the text-mode rule");
  }
  if (got != want.size()) fuzzing::finding("capture lines missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkCaptureLines(data, size);
  // In memory the only way out is a capture without messages.
  fuzzing::checkPacketConversion(
      [&](const PacketLimits& limits, host::FileSystem& files) {
        fuzzing::QuietScreen quiet;
        host::InFile capture;
        capture.openMemory(data, size, host::FileMode::Text);
        try {
          convertCaptureStream(capture, "FUZZ.CAP", "FUZZ", "JOHN DOE", quiet.screen, files,
                               limits);
        } catch (const RunFailure& failure) {
          return failure.status;
        }
        return 0;
      },
      10);
  return 0;
}
