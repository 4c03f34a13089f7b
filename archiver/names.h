// File names as the archivers compare them: ASCII letters without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace archiver {

/// True when `a` and `b` are equal with ASCII letters compared case-insensitively.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

/// The entry of directory `dir` that `name` stands for: `name` itself when such an entry
/// exists, else the first entry in byte order equal to it but for letter case, else `name`.
std::string existingSpelling(const std::string& dir, const std::string& name);

}  // namespace archiver
