#include "host/file_system.h"

#include <utility>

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

namespace {

std::string upperCase(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace

const MemoryFileSystem::Entry* MemoryFileSystem::entry(std::string_view name) const {
  auto found = slotOf_.find(upperCase(name));
  if (found == slotOf_.end()) return nullptr;
  const Entry& e = *entries_[found->second];
  return used(e) ? &e : nullptr;
}

MemoryFileSystem::Entry* MemoryFileSystem::entry(std::string_view name) {
  return const_cast<Entry*>(std::as_const(*this).entry(name));
}

// A removed name keeps its slot until another name takes it; a new name takes a free slot
// and its index entry before any is made: the room of files made and removed is used again.
MemoryFileSystem::Entry& MemoryFileSystem::made(std::string_view name) {
  std::string key = upperCase(name);
  auto found = slotOf_.find(key);
  size_t slot = entries_.size();
  if (found != slotOf_.end()) {
    slot = found->second;
  } else {
    while (!freeSlots_.empty() && slot == entries_.size()) {
      size_t listed = freeSlots_.back();
      freeSlots_.pop_back();
      entries_[listed]->listed = false;
      if (!used(*entries_[listed])) slot = listed;
    }
    for (; slot == entries_.size() && nextUnused_ < entries_.size(); ++nextUnused_)
      if (!used(*entries_[nextUnused_])) slot = nextUnused_;
    if (slot == entries_.size()) {
      entries_.push_back(std::make_unique<Entry>());
      slotOf_.emplace(key, slot);
    } else {
      auto node = slotOf_.extract(entries_[slot]->key);
      node.key() = key;
      slotOf_.insert(std::move(node));
    }
    entries_[slot]->key = key;
  }
  Entry& e = *entries_[slot];
  if (!used(e)) {
    e.round = round_;
    e.directory = false;
    e.name.assign(name);
    e.bytes.clear();
  }
  return e;
}

void MemoryFileSystem::release(size_t slot) {
  Entry& e = *entries_[slot];
  e.round = 0;
  if (e.listed) return;
  e.listed = true;
  freeSlots_.push_back(slot);
}

void MemoryFileSystem::clear() {
  ++round_;
  nextUnused_ = 0;
  for (size_t slot : freeSlots_) entries_[slot]->listed = false;
  freeSlots_.clear();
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

bool MemoryFileSystem::createNew(const char* dosPath, FileMode mode, OutFile& out) {
  return entry(dosPath) == nullptr && create(dosPath, mode, out);
}

bool MemoryFileSystem::append(const char* dosPath, FileMode mode, OutFile& out) {
  Entry& file = made(dosPath);
  if (file.directory) return false;
  out.createMemory(&file.bytes, mode);
  return true;
}

std::vector<std::string> MemoryFileSystem::listFiles() {
  std::vector<std::string> names;
  for (const auto& e : entries_) {
    if (used(*e) && !e->directory && e->name[0] != '.') names.push_back(e->name);
  }
  return names;
}

bool MemoryFileSystem::removeFile(const char* dosPath) {
  Entry* e = entry(dosPath);
  if (e == nullptr || e->directory) return false;
  release(slotOf_.find(e->key)->second);
  return true;
}

bool MemoryFileSystem::replaceFile(const char* fromDosPath, const char* toDosPath) {
  Entry* from = entry(fromDosPath);
  Entry* to = entry(toDosPath);
  if (from == nullptr || from->directory || (to != nullptr && to->directory)) return false;
  if (from == to) return true;
  // The bytes move by swapping, so that both slots keep room.
  Entry& target = to != nullptr ? *to : made(toDosPath);
  target.bytes.swap(from->bytes);
  release(slotOf_.find(from->key)->second);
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
  const Entry* e = entry(name);
  return e == nullptr || e->directory ? nullptr : &e->bytes;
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
