/*
 * Notes and removes through the given FileSystem: after() compares a second visit with the one
 * before() made and holds what differs until it is removed.
 */
#include "host/unpacked_files.h"

namespace host {

void UnpackedFiles::before() {
  before_.clear();
  unpacked_.clear();
  files_.visitFileIdentities(
      [&](const std::string& name, const Identity& id) { before_.emplace(name, id); });
  noting_ = true;
}

// Without before() first, before_ is empty and every visited file would count as unpacked.
void UnpackedFiles::after() {
  files_.visitFileIdentities([&](const std::string& name, const Identity& id) {
    auto was = before_.find(name);
    if (was == before_.end() || !(was->second == id)) unpacked_.emplace(name, id);
  });
  before_.clear();
  noting_ = false;
}

void UnpackedFiles::remove(std::string_view name) {
  auto it = unpacked_.find(std::string(name));
  if (it == unpacked_.end()) return;
  files_.removeIfStill(it->first, it->second);
  unpacked_.erase(it);
}

void UnpackedFiles::removeAll() {
  for (const auto& [name, id] : unpacked_) files_.removeIfStill(name, id);
  unpacked_.clear();
}

}  // namespace host
