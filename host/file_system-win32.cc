// The disk's side of the checks on what the archivers left in the current directory, on
// Windows: identity by volume serial number and file index, every entry opened without
// following a reparse point.
#include <windows.h>

#include <cerrno>

#include "host/file_system.h"
#include "host/handles-win32.h"
#include "host/wide-win32.h"

namespace host {
namespace {

bool identityFrom(HANDLE h, FileIdentity& id) {
  EntryInfo info;
  if (!infoOf(h, info) || !info.isRegular()) return false;
  id.device = info.volume;
  id.inode = info.index;
  id.size = info.size;
  id.modified = info.modifiedNs;
  id.changed = info.changedNs;
  return true;
}

}  // namespace

bool RealFileSystem::identityOf(const std::string& name, FileIdentity& id) {
  Handle h(openEntry(widen(name), FILE_READ_ATTRIBUTES, false));
  return h.ok() && identityFrom(h.h, id);
}

void RealFileSystem::removeIfStill(const std::string& name, const FileIdentity& id) {
  // The file judged is the file removed: both through one handle.
  Handle h(openEntry(widen(name), DELETE | FILE_READ_ATTRIBUTES, false));
  FileIdentity now;
  if (h.ok() && identityFrom(h.h, now) && now == id) deleteOpened(h.h);
}

bool RealFileSystem::renameHere(const std::string& from, const std::string& to) {
  return renameHostFile(widen(from), widen(to));
}

bool RealFileSystem::setTimeHere(const std::string& name, int64_t seconds) {
  return setHostModifiedTime(widen(name), seconds);
}

bool RealFileSystem::loadSpellings(SpellingTable& names) {
  return names.load(".");
}

Unpacked RealFileSystem::readUnpacked(
    const std::string& name, uint64_t size,
    const std::function<void(const unsigned char* bytes, size_t n)>& consume) {
  Handle h(openEntry(widen(name), GENERIC_READ, false));
  if (!h.ok()) return errno == ENOENT ? Unpacked::kNotWhole : Unpacked::kUnknown;
  EntryInfo info;
  if (!infoOf(h.h, info)) return Unpacked::kUnknown;
  // A link or junction at the name is no member written there.
  if (!info.isRegular() || info.size != size) return Unpacked::kNotWhole;
  static unsigned char buffer[64 * 1024];
  for (uint64_t left = size; left > 0;) {
    DWORD want = left < sizeof buffer ? static_cast<DWORD>(left) : DWORD{sizeof buffer};
    DWORD got = 0;
    if (!::ReadFile(h.h, buffer, want, &got, nullptr) || got == 0) return Unpacked::kUnknown;
    consume(buffer, got);
    left -= got;
  }
  return Unpacked::kRead;
}

}  // namespace host
