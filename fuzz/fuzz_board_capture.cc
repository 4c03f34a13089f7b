// The board capture conversion on arbitrary capture text, again under limits small enough
// that messages are streamed and continued, each in both layouts, and the capture's lines as
// the conversion reads them against the plain text-mode rule.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "brdpack/capture.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "testing/memory_file.h"

namespace {

constexpr size_t kMax = 79;

// The lines of a capture by the plain text-mode rule, one at a time: at most 79 characters,
// CR bytes dropped, the text ending at the first 0x1A, a longer line coming as several, the
// text of each ending at its first NUL.
class PlainLines {
 public:
  PlainLines(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  /// The next line in `line` (kMax + 1 bytes), its length in `n`; false after the last.
  bool next(char* line, size_t& n) {
    n = 0;
    bool open = false;
    for (; at_ < end_ && *at_ != 0x1A; ++at_) {
      if (*at_ == '\r') continue;
      open = true;
      if (*at_ == '\n') {
        ++at_;
        break;
      }
      line[n++] = static_cast<char>(*at_);
      if (n == kMax) {
        ++at_;
        break;
      }
    }
    if (!open) return false;
    n = strnlen(line, n);
    return true;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

void checkCaptureLines(const uint8_t* data, size_t size) {
  static host::InFile in;  // its buffers are kept from run to run
  static kit_testing::MemoryBytes bytes;
  bytes.view({reinterpret_cast<const char*>(data), size});
  in.open(bytes, host::FileMode::Text);
  PlainLines plain(data, size);
  char want[kMax + 1];
  char buf[kMax + 1];
  size_t wantLength;
  for (long n; (n = in.readLineText(buf, kMax)) >= 0;) {
    if (!plain.next(want, wantLength) || static_cast<size_t>(n) != wantLength ||
        std::memcmp(buf, want, wantLength) != 0 || buf[n] != '\0')
      fuzzing::finding("capture line differs from the text-mode rule");
  }
  if (plain.next(want, wantLength)) fuzzing::finding("capture lines missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkCaptureLines(data, size);
  // In memory the only way out is a capture without messages.
  fuzzing::checkPacketConversion(
      [&](const PacketLimits& limits, QwkLayout layout, host::FileSystem& files, Screen& screen) {
        static host::InFile capture;  // its buffers are kept from run to run
        static kit_testing::MemoryBytes bytes;
        bytes.view({reinterpret_cast<const char*>(data), size});
        capture.open(bytes, host::FileMode::Text);
        convertCaptureStream(capture, "FUZZ.CAP", "FUZZ", "JOHN DOE", screen, files, limits,
                             layout);
      },
      10);
  return 0;
}
