/*
 * Wraps the environment calls and keeps a test's output in a growing buffer from open_memstream,
 * which the destructor frees.
 */
#include <cstdlib>

#include "testing/portable.h"

namespace kit_testing {

void setEnvironment(const char* name, const char* value) {
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

std::string pathString(const std::filesystem::path& path) {
  return path.string();
}

bool fullDiskStandInActs() {
  return true;
}

bool linksAlwaysWork() {
  return true;
}

MemoryStream::MemoryStream() : file_(::open_memstream(&data_, &size_)) {}

MemoryStream::~MemoryStream() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(data_);
}

std::string MemoryStream::text() {
  if (file_ == nullptr) return {};
  // The flush brings data_ and size_ up to date; until then they may be stale.
  std::fflush(file_);
  return std::string(data_, size_);
}

}  // namespace kit_testing
