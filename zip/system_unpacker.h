// The system's unzip as the unpacker of the members whose method the module does not read
// (shrink, reduce, implode, bzip2, ...): one `unzip -p` run for each such member, its bytes
// checked as the module checks its own.
#pragma once

#include <memory>
#include <string>

#include "zip/extract.h"

namespace zip {

/// An unzip found on `searchPath`, for the members of the archive at host path `archive`;
/// null when the system has none.
std::unique_ptr<OtherUnpacker> systemUnpacker(const std::string& archive, const char* searchPath);

}  // namespace zip
