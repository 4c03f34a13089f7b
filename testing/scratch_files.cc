// The scratch files of the tests (testing/support.h), on std::filesystem and the kit's own
// KESTRL.CFG writer alone, so that they build for every system the kit does.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "host/env.h"
#include "testing/portable.h"
#include "testing/support.h"
#include "tools/cfgfile.h"

namespace kit_testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = host::getEnv("TMPDIR");
  const fs::path dir =
      base != nullptr && *base != '\0' ? fs::path(base) : fs::temp_directory_path();
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device noise;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "kit-test-";
    for (int i = 0; i < 6; ++i) name += kLetters[noise() % (sizeof kLetters - 1)];
    std::error_code ec;
    // Made by this call alone, and for its owner alone, as mkdtemp makes one.
    if (fs::create_directory(dir / name, ec) && !ec) {
      fs::permissions(dir / name, fs::perms::owner_all, fs::perm_options::replace, ec);
      path = pathString(dir / name);
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory in " + pathString(dir));
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable before removal.
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return path + "/" + std::string(name);
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::string("<missing ") + path + ">";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void makeDirs(const std::string& path) {
  fs::create_directories(path);
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    names.push_back(pathString(it->path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

void writeReaderConfig(const std::string& path, std::string_view userName,
                       std::string_view packetDir, std::string_view replyDir, int removeWork) {
  CfgFields f;
  f.userName = std::string(userName);
  f.packetDir = std::string(packetDir);
  f.replyDir = std::string(replyDir);
  f.removeWork = removeWork;
  std::string error;
  if (!writeCfgFields(path, f, &error)) throw std::runtime_error(error);
}

bool onCommandPath() {
  const char* asked = host::getEnv("KEST_ARCHIVERS");
  return asked != nullptr && std::strcmp(asked, "command") == 0;
}

bool isCommandChoiceLine(std::string_view line) {
  return line.find(" with the command PK") != std::string_view::npos &&
         line.find("as KEST_ARCHIVERS=command asks") != std::string_view::npos;
}

std::string binDir() {
  return KIT_BIN_DIR;
}
std::string sourceDir() {
  return KIT_SOURCE_DIR;
}

std::string fixture(const std::string& dir, const std::string& name) {
  return readFile(sourceDir() + "/tests/fixtures/" + dir + "/" + name);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace kit_testing
