// Which members of the door's archive came out of the unpacking whole.
#pragma once

#include <string>
#include <vector>

#include "host/unpacked_files.h"

/// The members of the zip archive at `archiveHostPath` that the unpacking should have put
/// into the current directory and that do not stand there whole (size and CRC as the
/// archive's directory states them), by the names they would have; each such file that the
/// unpacking made is removed, so that no part of a member reaches the packet. Empty when
/// the archive's directory cannot be read: then only the capture text can tell.
std::vector<std::string> membersNotWhole(const std::string& archiveHostPath,
                                         host::UnpackedFiles& unpacked);

/// One line naming the members (cut when long), for the end of the run.
std::string notWholeLine(const std::string& archive, const std::vector<std::string>& names);
