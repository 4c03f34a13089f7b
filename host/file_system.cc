#include "host/file_system.h"

#include "host/fs.h"

namespace host {

bool RealFileSystem::openIn(const char* dosPath, FileMode mode, InFile& in) {
  return in.open(dosPath, mode);
}

bool RealFileSystem::create(const char* dosPath, FileMode mode, OutFile& out) {
  return out.create(dosPath, mode);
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

namespace {

std::string upperCase(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace

MemoryFileSystem::Entry* MemoryFileSystem::entry(std::string_view name) {
  auto found = entries_.find(upperCase(name));
  return found == entries_.end() ? nullptr : &found->second;
}

MemoryFileSystem::Entry& MemoryFileSystem::made(std::string_view name) {
  Entry& e = entries_[upperCase(name)];
  if (e.name.empty()) e.name = name;
  return e;
}

bool MemoryFileSystem::openIn(const char* dosPath, FileMode mode, InFile& in) {
  Entry* e = entry(dosPath);
  if (e == nullptr || e->directory) return false;
  in.openMemory(e->bytes.data(), e->bytes.size(), mode);
  return true;
}

bool MemoryFileSystem::create(const char* dosPath, FileMode mode, OutFile& out) {
  Entry& file = made(dosPath);
  if (file.directory) return false;
  file.bytes.clear();
  out.createMemory(&file.bytes, mode);
  return true;
}

bool MemoryFileSystem::append(const char* dosPath, FileMode mode, OutFile& out) {
  Entry& file = made(dosPath);
  if (file.directory) return false;
  out.createMemory(&file.bytes, mode);
  return true;
}

std::vector<std::string> MemoryFileSystem::listFiles() {
  std::vector<std::string> names;
  for (const auto& [key, e] : entries_) {
    if (!e.directory && e.name[0] != '.') names.push_back(e.name);
  }
  return names;
}

bool MemoryFileSystem::removeFile(const char* dosPath) {
  auto found = entries_.find(upperCase(dosPath));
  if (found == entries_.end() || found->second.directory) return false;
  entries_.erase(found);
  return true;
}

bool MemoryFileSystem::replaceFile(const char* fromDosPath, const char* toDosPath) {
  Entry* from = entry(fromDosPath);
  Entry* to = entry(toDosPath);
  if (from == nullptr || from->directory || (to != nullptr && to->directory)) return false;
  if (from == to) return true;
  std::string bytes = std::move(from->bytes);
  entries_.erase(upperCase(fromDosPath));
  made(toDosPath).bytes = std::move(bytes);
  return true;
}

bool MemoryFileSystem::isRegularFile(const char* dosPath) {
  Entry* e = entry(dosPath);
  return e != nullptr && !e->directory;
}

bool MemoryFileSystem::isDirectory(const char* dosPath) {
  Entry* e = entry(dosPath);
  return e != nullptr && e->directory;
}

void MemoryFileSystem::put(std::string_view name, std::string_view bytes) {
  Entry& e = made(name);
  e.directory = false;
  e.bytes.assign(bytes);
}

const std::string* MemoryFileSystem::find(std::string_view name) const {
  auto found = entries_.find(upperCase(name));
  return found == entries_.end() || found->second.directory ? nullptr : &found->second.bytes;
}

std::string MemoryFileSystem::bytes(std::string_view name) const {
  const std::string* b = find(name);
  return b ? *b : std::string();
}

void MemoryFileSystem::putDirectory(std::string_view name) {
  Entry& e = made(name);
  e.directory = true;
  e.bytes.clear();
}

}  // namespace host
