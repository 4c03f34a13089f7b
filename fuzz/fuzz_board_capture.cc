// The board capture conversion on arbitrary capture text.
#include <cstddef>
#include <cstdint>

#include "brdpack/capture.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::enterPrivateDir();
  fuzzing::QuietScreen quiet;
  host::InFile capture;
  capture.openMemory(data, size, host::FileMode::Text);
  try {
    convertCaptureStream(capture, "FUZZ.CAP", "FUZZ", "JOHN DOE", quiet.screen);
  } catch (const RunFailure& failure) {
    // In memory and in a writable directory the only way out is a capture without messages.
    if (failure.status != 10) fuzzing::finding("unexpected failure status");
    return 0;
  }
  fuzzing::checkPacketFiles();
  return 0;
}
