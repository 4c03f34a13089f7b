// Helpers for whole runs of a program over the memory file system and archivers.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "common/frame.h"
#include "host/file_system.h"
#include "testing/fake_archivers.h"
#include "testing/memory_file_system.h"
#include "testing/off_the_disk.h"
#include "zip/unpack_archive.h"

namespace kit_testing {

/// The entry of a program that runs over a file system and archiving tools.
using ProgramEntry = int (*)(host::FileSystem&, const ArchiverTools&, int, char**);

/// Runs `entry` as `program` with `args`, over `files`, with `archivers` for the commands and
/// their codec for the kit's own archiver; gives the status.
inline int runInMemory(ProgramEntry entry, const char* program, MemoryFileSystem& files,
                       FakeArchivers& archivers, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const ExpectOffTheDisk offTheDisk(std::string(program) + " in memory");
  const ArchiverTools tools{archivers,
                            archivers.codec != nullptr ? *archivers.codec : zip::zlibCodec()};
  return entry(files, tools, static_cast<int>(args.size()), argv.data());
}

/// The sorted names of the files in `dir`; the current directory goes back to `back`.
inline std::vector<std::string> filesIn(MemoryFileSystem& files, const std::string& dir,
                                        const std::string& back) {
  std::vector<std::string> names;
  if (files.changeDir(dir.c_str())) names = files.listFiles();
  files.changeDir(back.c_str());
  std::sort(names.begin(), names.end());
  return names;
}

/// Unpacks every member of the archive at `archive` (stored or deflated) into the current
/// directory with the kit's zip module, as a reader of the packet would; false when it is not
/// whole.
inline bool unpackAll(MemoryFileSystem& files, const std::string& archive) {
  host::InFile in;
  if (!files.openIn(archive.c_str(), host::FileMode::Raw, in)) return false;
  zip::UnpackOptions options;
  options.setTimes = false;
  return zip::unpackArchive(files, in, options).whole();
}

/// The sorted names of the members of the archive at `packet`, unpacked into `into` (a fresh
/// directory); the current directory goes back to `back`.
inline std::vector<std::string> unpackedMembers(MemoryFileSystem& files, const std::string& packet,
                                                const std::string& into, const std::string& back) {
  files.putDirectory(into);
  files.changeDir(into.c_str());
  unpackAll(files, packet);
  return filesIn(files, into, back);
}

}  // namespace kit_testing
