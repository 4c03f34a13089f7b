// The line that names the door members left out of the packet.
#pragma once

#include <string>
#include <vector>

/// One line naming the members (cut when long), for the end of the run.
std::string notWholeLine(const std::string& archive, const std::vector<std::string>& names);
