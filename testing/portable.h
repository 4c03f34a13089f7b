// What the tests need of the C library and std::filesystem that differs between POSIX and
// Windows, behind one helper each, so that the same tests build for both.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kit_testing {

/// Sets the environment variable `name` to `value`, or unsets it when `value` is nullptr, for
/// this process and the programs it starts; host::getEnv reads it back.
void setEnvironment(const char* name, const char* value);

/// A path of std::filesystem as the kit spells paths: bytes of the system (POSIX), CP437
/// (Windows, where a path is wide).
std::string pathString(const std::filesystem::path& path);

/// Makes a symbolic link at `link` to `target` (taken from the link's directory when
/// relative); 0, or -1 when the system refuses (Windows without the right to make links).
int makeSymlink(const std::string& target, const std::string& link);

/// makeSymlink in a test: a failure fails it where links always work (POSIX) and skips it
/// where the system may refuse them.
#define KIT_SYMLINK_OR_SKIP(target, link)                                  \
  do {                                                                     \
    if (kit_testing::makeSymlink(target, link) != 0) {                     \
      if (kit_testing::linksAlwaysWork()) FAIL() << "cannot make a link";  \
      GTEST_SKIP() << "this system makes no symbolic links for the tests"; \
    }                                                                      \
  } while (false)

/// True where the full-disk stand-in (ScopedFullDisk, loaded by LD_PRELOAD) acts: ELF systems.
bool fullDiskStandInActs();

/// True where a test can count on making symbolic links (POSIX).
bool linksAlwaysWork();

/// Makes the directory `path` (its parent must exist); 0, or -1 when it cannot, as when
/// something stands at the name.
int makeDirectory(const std::string& path);

/// A stdio stream whose bytes a test reads back (POSIX: open_memstream; Windows: a
/// temporary file that goes with the stream).
class MemoryStream {
 public:
  MemoryStream();
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  /// The stream to write to; nullptr when none could be made.
  std::FILE* file() const { return file_; }
  /// Everything written so far.
  std::string text();

 private:
  std::FILE* file_ = nullptr;
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kit_testing
