// The door capture conversion on arbitrary capture bytes, again under limits small enough
// that messages are streamed, dropped and continued.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dorpack/door_capture.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"

namespace {

// Converts the capture into the current directory; gives the failure's status, 0 when none.
int convert(const uint8_t* data, size_t size, const PacketLimits& limits) {
  fuzzing::QuietScreen quiet;
  host::InFile capture;
  capture.openMemory(data, size, host::FileMode::Raw);
  try {
    convertDoorCapture(capture, "FUZZ", "JOHN DOE", quiet.screen, limits);
  } catch (const RunFailure& failure) {
    return failure.status;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::enterPrivateDir();
  int status = convert(data, size, PacketLimits());
  // In memory the only way out is a capture with more mail areas than a packet addresses.
  if (status != 0 && status != 10) fuzzing::finding("unexpected failure status");
  if (status != 0) return 0;
  fuzzing::checkPacketFiles();
  std::string whole = fuzzing::readWhole("MESSAGES.DAT");
  constexpr PacketLimits kSmall = {3, 8};
  if (convert(data, size, kSmall) != 0) fuzzing::finding("failure under smaller limits");
  fuzzing::checkPacketFiles();
  fuzzing::checkContinued(whole, fuzzing::readWhole("MESSAGES.DAT"), kSmall.messageBlocks);
  return 0;
}
