// What an unpacking says, one line each, the same from PKUNZIP and from a run's own unpacking:
// its limit from the environment, its refusal, and the members it skipped or could not place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zip/unpack_archive.h"

namespace zip {

/// The environment variable that sets the most an unpacking takes from one archive, in MiB.
inline constexpr char kLimitVariable[] = "PKUNZIP_LIMIT_MB";
/// The limit without it: door and mail packets are tens of MB of text, a bomb is gigabytes.
inline constexpr uint64_t kDefaultLimitMiB = 256;

/// Sets `limit` to the bytes the variable's value `text` allows (null or empty: the default);
/// false, with the line to say in `problem`, when it is no whole number of MiB.
bool unpackLimit(const char* text, uint64_t& limit, std::string& problem);

/// The line a refused unpacking of `archive` says (`report.refusal` is not kNone); an archive
/// over the limit `limit` is told the value of the variable that would let it unpack.
std::string refusalLine(const UnpackReport& report, const std::string& archive, uint64_t limit);

/// Calls `line` for each line the report gives besides a refusal, in order: the members skipped
/// (a directory needs none), then the damaged ones, then what stopped the unpacking.
void reportLines(const UnpackReport& report, const std::string& archive,
                 const std::function<void(const std::string&)>& line);

}  // namespace zip
