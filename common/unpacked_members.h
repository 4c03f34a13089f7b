// Which members of an archive came out of an unpacking whole. The archivers' own status does
// not reach the run through the command interpreter, so a run checks the effect it needs.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/unpacked_files.h"
#include "host/file_system.h"

/// The members of the zip archive at the DOS-form path `archive` of `files` that unpacking `wanted`
/// (every member when empty) should have put into the current directory and that do not stand there
/// whole (size and CRC as the archive's directory states them), by the names they would have; a
/// wanted name the archive does not hold is among them. Each such file that the unpacking
/// made is removed, so that no part of a member is used; a member left out for a file of the
/// user's is not among them. Empty when the archive's directory cannot be read: then only the
/// files themselves can tell. The files are those of `files`.
std::vector<std::string> membersNotWhole(host::FileSystem& files, const std::string& archive,
                                         std::span<const std::string> wanted,
                                         UnpackedFiles& unpacked);
