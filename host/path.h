// Translation of DOS-form paths to host paths.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// Host path of a DOS-form path: `X:` maps to $DOSDRIVE_X (or "/"), every '\' becomes '/',
/// and each component that does not exist as spelled is matched case-insensitively against
/// its directory's entries (first match in byte order). Names that match nothing stay as
/// spelled, so the result also serves to create a file without doubling an entry in another case.
std::string hostPath(std::string_view dosPath);

/// True when `a` and `b` are equal with ASCII letters compared case-insensitively.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

/// True when `name` matches `pattern` with '*' and '?', letters compared case-insensitively.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace host
