// The door capture conversion on arbitrary capture bytes, again under limits small enough
// that messages are streamed, dropped and continued, each in both layouts.
#include <cstddef>
#include <cstdint>

#include "dorpack/door_capture.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "testing/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory the only way out is a capture with more mail areas than a packet addresses.
  fuzzing::checkPacketConversion(
      [&](const PacketLimits& limits, QwkLayout layout, host::FileSystem& files, Screen& screen) {
        static host::InFile capture;  // its buffers are kept from run to run
        static kit_testing::MemoryBytes bytes;
        bytes.view({reinterpret_cast<const char*>(data), size});
        capture.open(bytes, host::FileMode::Raw);
        convertDoorCapture(capture, "FUZZ", "JOHN DOE", screen, files, limits, layout);
      },
      10);
  return 0;
}
