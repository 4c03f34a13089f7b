// A line that names files, cut when long, as the programs print it at the end of a run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// "`opening`: NAME NAME ... and N more\n": the names (control bytes shown as '?') up to
/// about 160 bytes of line, then how many more there are.
std::string namesLine(std::string_view opening, const std::vector<std::string>& names);
