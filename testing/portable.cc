// The helpers of portable.h that std::filesystem gives alike on every system.
#include "testing/portable.h"

#include <filesystem>
#include <system_error>

namespace kit_testing {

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

int makeDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::create_directory(path, ec) && !ec ? 0 : -1;
}

}  // namespace kit_testing
