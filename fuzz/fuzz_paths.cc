// Path splitting, resolution against a configured directory and merging, on arbitrary
// arguments. The input is the argument, a NUL, the configured directory, a NUL, the default
// extension (each cut to the size the programs allow). The argument is also matched as a
// wildcard pattern against the directory text.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "fuzz/fuzz_support.h"
#include "host/path.h"

namespace {

// The next NUL-ended piece of the input, at most `max` bytes.
std::string piece(const uint8_t*& data, size_t& size, size_t max) {
  if (size == 0) return {};
  const void* nul = std::memchr(data, 0, size);
  size_t n = nul ? static_cast<const uint8_t*>(nul) - data : size;
  std::string text(reinterpret_cast<const char*>(data), n < max ? n : max);
  size_t used = nul ? n + 1 : n;
  data += used;
  size -= used;
  return text;
}

void checkEnded(const char* field, size_t capacity) {
  if (strnlen(field, capacity) == capacity) fuzzing::finding("part not ended in its buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string arg = piece(data, size, 79);  // the frame refuses longer arguments
  std::string dir = piece(data, size, 63);  // a configured directory holds at most 63
  std::string ext = piece(data, size, 4);

  PathParts split = splitPath(arg.c_str());
  PathParts parts = resolvePath(arg.c_str(), dir.c_str(), ext.c_str());
  for (const PathParts* p : {&split, &parts}) {
    checkEnded(p->drive, sizeof p->drive);
    checkEnded(p->dir, sizeof p->dir);
    checkEnded(p->name, sizeof p->name);
    checkEnded(p->ext, sizeof p->ext);
  }
  for (const char* c = parts.name; *c; ++c)
    if (*c >= 'a' && *c <= 'z') fuzzing::finding("base name not upper-cased");
  if (std::strcmp(split.name, "") != 0 && strncasecmp(split.name, parts.name, 8) != 0)
    fuzzing::finding("resolution changed the base name");

  std::string path = mergePath(parts.drive, parts.dir, parts.name, parts.ext);
  if (path.size() > 2 + 65 + 1 + 8 + 4) fuzzing::finding("merged path longer than its parts");
  if (path.find(parts.name) == std::string::npos) fuzzing::finding("merged path lost the name");
  // The argument is also the pattern of the existence test, which may hold wildcards.
  host::wildcardMatch(arg, dir);
  return 0;
}
