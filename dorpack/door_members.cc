/*
 * Puts the archive's path into the heading and leaves the list to namesLine.
 */
#include "dorpack/door_members.h"

#include "common/names_line.h"

std::string notWholeLine(const std::string& archive, const std::vector<std::string>& names) {
  return namesLine("Not in the packet, not unpacked whole from " + archive, names);
}
