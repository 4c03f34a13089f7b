// The system's Info-ZIP unzip, writing one member of an archive on its standard output: the
// unpacker of the members whose method the zip module does not read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/process.h"

namespace host {

/// One `unzip -p` run at a time over one archive.
struct SystemUnzip {
  virtual ~SystemUnzip() = default;
  /// Starts unzip on the members that `pattern` matches; false with the reason in `why`.
  virtual bool start(const std::string& pattern, std::string& why) = 0;
  /// Reads its output: bytes read, 0 at its end, -1 on an error (errno says which).
  virtual std::ptrdiff_t read(void* into, size_t n) = 0;
  /// Waits for the run to end.
  virtual ChildResult wait() = 0;
  /// Ends the run at once, when one is going.
  virtual void stop() = 0;
};

/// The unzip that `searchPath` finds, for the archive at host path `archive`; null when there
/// is none.
std::unique_ptr<SystemUnzip> systemUnzip(const std::string& archive, const char* searchPath);

}  // namespace host
