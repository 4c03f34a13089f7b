// Helpers for whole runs of a program over the memory file system and archivers.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "common/command.h"
#include "host/file_system.h"
#include "testing/fake_archivers.h"
#include "testing/memory_file_system.h"
#include "testing/off_the_disk.h"

namespace kit_testing {

/// The entry of a program that runs over a file system and a command runner.
using ProgramEntry = int (*)(host::FileSystem&, CommandRunner&, int, char**);

/// Runs `entry` as `program` with `args`, over `files` and `archivers`; gives the status.
inline int runInMemory(ProgramEntry entry, const char* program, MemoryFileSystem& files,
                       FakeArchivers& archivers, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const ExpectOffTheDisk offTheDisk(std::string(program) + " in memory");
  return entry(files, archivers, static_cast<int>(args.size()), argv.data());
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

/// The sorted names of the members of the archive at `packet`, unpacked into `into` (a fresh
/// directory); the current directory goes back to `back`.
inline std::vector<std::string> unpackedMembers(MemoryFileSystem& files, FakeArchivers& archivers,
                                                const std::string& packet, const std::string& into,
                                                const std::string& back) {
  files.putDirectory(into);
  files.changeDir(into.c_str());
  archivers.run("PKUNZIP -o", packet.c_str(), "");
  return filesIn(files, into, back);
}

}  // namespace kit_testing
