// The door capture conversion on arbitrary capture bytes.
#include <cstddef>
#include <cstdint>

#include "dorpack/door_capture.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::enterPrivateDir();
  fuzzing::QuietScreen quiet;
  host::InFile capture;
  capture.openMemory(data, size, host::FileMode::Raw);
  try {
    convertDoorCapture(capture, "FUZZ", "JOHN DOE", quiet.screen);
  } catch (const RunFailure& failure) {
    // In memory the only way out is a capture with more mail areas than a packet addresses.
    if (failure.status != 10) fuzzing::finding("unexpected failure status");
    return 0;
  }
  fuzzing::checkPacketFiles();
  return 0;
}
