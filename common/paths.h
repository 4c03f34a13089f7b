// File name arguments: splitting, resolution against a configured directory, merging.
#pragma once

#include <string>

/// A path split into its four parts, each NUL-terminated and cut to its buffer.
struct PathParts {
  char drive[3] = {};       ///< drive letter and colon
  char dir[66] = {};        ///< directory with its leading and trailing separators as written
  char name[9] = {};        ///< base name
  char ext[5] = {};         ///< extension with its dot
  bool dirTooLong = false;  ///< the directory did not fit its buffer
};

/// Longest path the programs build or accept.
constexpr int kMaxPathLength = 79;

/// Splits a DOS-form path into its drive, directory, base name (cut to 8 characters) and
/// extension (its dot and up to 3 characters); a directory longer than its buffer is marked.
PathParts splitPath(const char* path);

/// Splits `arg` and fills missing drive, directory and extension from `configuredDir` and
/// `defaultExt`; upper-cases the base name. A configured directory without a drive letter
/// and colon (a POSIX directory, say) is used whole as the directory, with no drive. An
/// argument takes the configured drive only when it has no directory or one from a DOS root
/// (`\DIR\`): a relative directory (`sub/`, `./`, `../`) or a host path takes none.
PathParts resolvePath(const char* arg, const char* configuredDir, const char* defaultExt);

/// Joins the parts; a null or empty part adds nothing. A host directory (host::isHostPath) is
/// joined to the name with the host's separator, as the host writes paths; any other with
/// '\\'.
std::string mergePath(const char* drive, const char* dir, const char* name, const char* ext);

/// The family name of the scratch files an output is made under before it replaces `path`
/// whole (each run adds a part of its own, see host::ScratchBeside): in the same directory,
/// hidden (a leading '.'), with ".NEW" behind the name, so no listing or search of the
/// directory takes it for the output itself.
std::string scratchPathFor(const std::string& path);

/// A relative path taken from the host directory `dir`: joined with the host's separator, its
/// own '\\' separators written as that, so that the whole reads as one host path.
std::string fromHostDir(const std::string& dir, const std::string& relative);
