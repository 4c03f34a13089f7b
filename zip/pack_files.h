// Files of a directory packed into a zip archive: what PKZIP -m stores and the run's own
// packing of WORK.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/file_system.h"
#include "zip/codec.h"
#include "zip/zip_writer.h"

namespace zip {

/// One file to pack, as the directory listed it.
struct PackFile {
  std::string name;        ///< opened in the current directory and stored under this name
  uint64_t size = 0;       ///< its size when listed: another when read fails the packing
  int64_t modifiedNs = 0;  ///< its modification time (ns since 1970), stored as local DOS time
};

/// How the files are deflated.
struct PackOptions {
  int level = 6;                 ///< zlib's level, 1 to 9
  unsigned threads = 1;          ///< deflate threads (see threads.h); no byte depends on it
  const Codec* codec = nullptr;  ///< the streams; null: the system's zlib
};

/// Writes `file` of the current directory of `files` as the next member of `writer`. Throws
/// Failure naming the file when it cannot be opened or read, its size is not the listed one
/// (it changed while it was packed), or the archive fails.
void addFile(ZipWriter& writer, host::FileSystem& files, const PackFile& file);

/// Writes a whole zip archive of `list`, in its order, into `out` (raw, made with create(),
/// empty): one member each, then the central directory. Throws Failure as addFile does, and
/// before anything is read when a file is over 4 GB; `out` then holds no whole archive. The
/// files stay where they are; `out` is the caller's to close (and check), then to put in place.
void packFiles(host::FileSystem& files, std::span<const PackFile> list, host::OutFile& out,
               const PackOptions& options = {});

}  // namespace zip
