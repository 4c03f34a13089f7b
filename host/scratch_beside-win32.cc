// Scratch files beside an output on Windows: the claim on their directory is a claim of
// dir_claim-win32.h, exclusive while a run clears what killed runs left, shared after.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string_view>

#include "host/dir_claim-win32.h"
#include "host/fs.h"
#include "host/handles-win32.h"
#include "host/interrupt.h"
#include "host/path.h"
#include "host/random_letters.h"
#include "host/scratch_beside.h"
#include "host/wide-win32.h"

namespace host {
namespace {

constexpr int kRandomLetters = 6;
// How long a claim waits in one step, and how many steps before it says so: a second.
constexpr DWORD kWaitStepMs = 5;
constexpr int kWaitSteps = 200;

std::map<int, std::unique_ptr<DirClaim>>& heldClaims() {
  static std::map<int, std::unique_ptr<DirClaim>> claims;
  return claims;
}

bool inFamily(const std::wstring& dir, std::string_view name, std::string_view family) {
  if (name.size() < family.size() || !sameNameIgnoringCase(name.substr(0, family.size()), family))
    return false;
  std::string_view run = name.substr(family.size());
  if (!run.empty() && !isMadeScratchName(run, "-")) return false;
  return answersIn(dir, name, std::string(family) + std::string(run));
}

}  // namespace

void ScratchBeside::claim(const std::string& dosFamilyPath) {
  release();
  family_ = dosFamilyPath;
  std::string path = hostPath(dosFamilyPath);
  size_t slash = path.find_last_of('\\');
  // The directory part, a drive's root keeping its backslash ("C:\\").
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
  size_t cut = dosFamilyPath.find_last_of("\\/");
  bool drive = dosFamilyPath.size() >= 2 && dosFamilyPath[1] == ':';
  std::string name = dosFamilyPath.substr(cut != std::string::npos ? cut + 1 : drive ? 2 : 0);
  const std::wstring wideDir = wideHostPath(dir);
  unsigned long long volume = 0, index = 0;
  int fd = openDirDescriptor(wideDir, volume, index);
  if (fd < 0) return;
  auto claim = std::make_unique<DirClaim>();
  if (claim->take(volume, index, true)) {
    // No other run has a scratch file here now: what the family holds is a killed run's.
    removeScratchFilesIn(wideDir,
                         [&](std::string_view entry) { return inFamily(wideDir, entry, name); });
    claim->share();
  } else {
    for (int attempt = 0;; ++attempt) {
      if (claim->take(volume, index, false)) break;
      if (errno != EWOULDBLOCK || interruptSignal() != 0) {
        ::_close(fd);
        return;
      }
      if (attempt == kWaitSteps && waiting) waiting();
      ::Sleep(kWaitStepMs);
    }
  }
  heldClaims()[fd] = std::move(claim);
  fd_ = fd;
}

std::string ScratchBeside::freshName() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char letters[kRandomLetters];
    if (!randomLetters(letters, kRandomLetters)) break;
    std::string name = family_ + "-" + std::string(letters, kRandomLetters);
    EntryInfo info;
    if (!entryAt(wideHostPath(hostPath(name)), info) && errno == ENOENT) return name;
  }
  return family_;
}

void ScratchBeside::release() {
  if (fd_ >= 0) {
    heldClaims().erase(fd_);
    ::_close(fd_);
  }
  fd_ = -1;
}

}  // namespace host
