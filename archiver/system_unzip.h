// The system's Info-ZIP unzip as the unpacker of the members whose method the zip module does
// not read (shrink, reduce, implode, bzip2, ...): one `unzip -p` run for each such member.
#pragma once

#include <memory>
#include <string>

#include "zip/extract.h"

namespace archiver {

/// An unzip found on PATH, for the members of the archive at host path `archive`; null when
/// the system has none.
std::unique_ptr<zip::OtherUnpacker> systemUnzip(const std::string& archive);

}  // namespace archiver
