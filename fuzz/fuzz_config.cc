// KESTRL.CFG parsing on arbitrary bytes, and the configured directories it gives fed to the
// path resolution as the frame does.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/config.h"
#include "common/paths.h"
#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "testing/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit_testing::MemoryBytes bytes({reinterpret_cast<const char*>(data), size});
  host::InFile in;  // opened afresh for each pass; its buffer serves both
  for (bool fitName : {false, true}) {
    in.open(bytes, host::FileMode::Raw);
    ReaderConfig config;
    parseReaderConfig(in, config, fitName);
    size_t nameLength = strnlen(config.userName, sizeof config.userName);
    if (nameLength == sizeof config.userName) fuzzing::finding("user name not ended");
    if (fitName && nameLength != 25) fuzzing::finding("fitted user name not 25 characters");
    if (strnlen(config.packetDir, sizeof config.packetDir) == sizeof config.packetDir ||
        strnlen(config.replyDir, sizeof config.replyDir) == sizeof config.replyDir)
      fuzzing::finding("directory not ended");
    for (const char* dir : {config.packetDir, config.replyDir}) {
      PathParts parts = resolvePath("FOO", dir, ".QWK");
      std::string path = mergePath(parts.drive, parts.dir, parts.name, parts.ext);
      if (!parts.dirTooLong && path.size() > 2 + 65 + 8 + 4 + 1)
        fuzzing::finding("merged path longer than its parts");
    }
  }
  return 0;
}
