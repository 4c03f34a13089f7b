#include "host/file_system.h"

#include "host/fs.h"

namespace host {

bool RealFileSystem::openIn(const char* dosPath, FileMode mode, InFile& in) {
  return in.open(dosPath, mode);
}

bool RealFileSystem::create(const char* dosPath, FileMode mode, OutFile& out) {
  return out.create(dosPath, mode);
}

bool RealFileSystem::createNew(const char* dosPath, FileMode mode, OutFile& out) {
  return out.createNew(dosPath, mode);
}

bool RealFileSystem::append(const char* dosPath, FileMode mode, OutFile& out) {
  return out.append(dosPath, mode);
}

std::vector<std::string> RealFileSystem::listFiles() {
  return host::listFiles();
}

bool RealFileSystem::removeFile(const char* dosPath) {
  return host::removeFile(dosPath);
}

bool RealFileSystem::replaceFile(const char* fromDosPath, const char* toDosPath) {
  return host::replaceFile(fromDosPath, toDosPath);
}

bool RealFileSystem::isRegularFile(const char* dosPath) {
  return host::isRegularFile(dosPath);
}

bool RealFileSystem::isDirectory(const char* dosPath) {
  return host::isDirectory(dosPath);
}

RealFileSystem& realFileSystem() {
  static RealFileSystem disk;
  return disk;
}

}  // namespace host
