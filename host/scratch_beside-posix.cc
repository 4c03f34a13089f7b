#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/fs.h"
#include "host/interrupt.h"
#include "host/path.h"
#include "host/random_letters.h"
#include "host/scratch_beside.h"

namespace host {
namespace {

constexpr size_t kRandomLetters = 6;
// How long a claim waits in one step, and how many steps before it says so: a second.
constexpr int kWaitStepMicroseconds = 5000;
constexpr int kWaitSteps = 200;

// The family name as runs spell it, alone or with a '-' and the letters of one run (on a
// disk that ignores letter case, as that disk lists it).
bool inFamily(int dirFd, std::string_view name, std::string_view family) {
  if (name.size() < family.size() || !sameNameIgnoringCase(name.substr(0, family.size()), family))
    return false;
  std::string_view run = name.substr(family.size());
  if (!run.empty() && !isMadeScratchName(run, "-")) return false;
  return answersTo(dirFd, name, std::string(family) + std::string(run));
}

}  // namespace

void ScratchBeside::claim(const std::string& dosFamilyPath) {
  release();
  family_ = dosFamilyPath;
  std::string path = hostPath(dosFamilyPath);
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // The family as runs spell it, whatever entry in another letter case answers to the name.
  size_t cut = dosFamilyPath.find_last_of("\\/");
  bool drive = dosFamilyPath.size() >= 2 && dosFamilyPath[1] == ':';
  std::string name = dosFamilyPath.substr(cut != std::string::npos ? cut + 1 : drive ? 2 : 0);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // No other run has a scratch file here now: what the family holds is a killed run's.
    removeScratchFilesAt(fd, [&](std::string_view entry) { return inFamily(fd, entry, name); });
  } else if (errno != EWOULDBLOCK) {
    ::close(fd);
    return;
  }
  // From the exclusive lock to a shared one, or to a shared one beside other runs'. A run
  // without it would leave its scratch to be taken for a killed run's, so it waits.
  struct stat opened, current;
  bool ownWork = ::fstat(fd, &opened) == 0 && ::stat(".", &current) == 0 &&
                 opened.st_dev == current.st_dev && opened.st_ino == current.st_ino;
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    // The run's own WORK: its exclusive lock keeps every other run out already.
    if (errno != EWOULDBLOCK || ownWork || interruptSignal() != 0) break;
    if (attempt == kWaitSteps && waiting) waiting();
    ::usleep(kWaitStepMicroseconds);
  }
  ::close(fd);
}

std::string ScratchBeside::freshName() const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char letters[kRandomLetters];
    if (!randomLetters(letters, kRandomLetters)) break;
    std::string name = family_ + "-" + std::string(letters, kRandomLetters);
    struct stat st;
    if (::lstat(hostPath(name).c_str(), &st) != 0 && errno == ENOENT) return name;
  }
  // No noise to be had: the family name itself, which creating exclusively still guards.
  return family_;
}

void ScratchBeside::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace host
