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

int makeSymlink(const std::string& target, const std::string& link) {
  // A link to a directory is a kind of its own on Windows.
  std::error_code ec;
  const std::filesystem::path to(target);
  const std::filesystem::path seen =
      to.is_absolute() ? to : std::filesystem::path(link).parent_path() / to;
  if (std::filesystem::is_directory(seen, ec))
    std::filesystem::create_directory_symlink(to, link, ec);
  else
    std::filesystem::create_symlink(to, link, ec);
  return ec ? -1 : 0;
}

bool fullDiskStandInActs() {
  return true;
}

bool linksAlwaysWork() {
  return true;
}

int makeDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::create_directory(path, ec) && !ec ? 0 : -1;
}

MemoryStream::MemoryStream() : file_(::open_memstream(&data_, &size_)) {}

MemoryStream::~MemoryStream() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(data_);
}

std::string MemoryStream::text() {
  if (file_ == nullptr) return {};
  std::fflush(file_);
  return std::string(data_, size_);
}

}  // namespace kit_testing
