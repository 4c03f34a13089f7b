#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "common/config.h"
#include "host/fs.h"
#include "tools/cfg_record.h"
#include "tools/cfgfile.h"

namespace {

std::string reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// The whole file behind `fd`.
bool readAll(int fd, std::vector<unsigned char>& bytes) {
  unsigned char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// Opens an existing regular file for reading; `missing` tells that there is none.
int openExisting(const std::string& path, bool& missing, std::string* error) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT;
    if (!missing) *error = reason(path);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
    ::close(fd);
    return -1;
  }
  return fd;
}

// The directory of a KESTRL.CFG held against other kestcfg runs from before the file is
// read until its replacement is in place, so that two edits at once both count: the second
// reads what the first wrote. The file itself cannot carry the lock, as it is replaced.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }

  /// Waits a while for the lock; false with `error` when the directory is missing or
  /// unreadable, or another run holds it all that time.
  bool take(const std::string& dir, std::string* error) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      *error = errno == ENOENT    ? "the directory " + dir + " does not exist"
               : errno == ENOTDIR ? dir + " is not a directory"
                                  : reason(dir);
      *error += "; nothing was written";
      return false;
    }
    // An edit takes milliseconds; ten seconds is a run that hangs.
    for (int tries = 0; tries < 1000; ++tries) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *error = "cannot lock the directory " + reason(dir);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "another kestcfg is changing a file in " + dir + "; nothing was written";
    return false;
  }

 private:
  int fd_ = -1;
};

}  // namespace

bool writeCfgFields(const std::string& given, const CfgFields& fields, std::string* error,
                    bool* made) {
  // A link is followed to its file, which is the one replaced: the link stays a link (to
  // Kestrel's own directory, say) and sees the new contents.
  std::string path = given;
  if (char* real = ::realpath(given.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DirectoryLock lock;
  if (!lock.take(slash == std::string::npos ? "."
                 : slash == 0               ? "/"
                                            : path.substr(0, slash),
                 error))
    return false;
  std::vector<unsigned char> bytes;
  bool missing;
  mode_t mode = 0666;
  int in = openExisting(path, missing, error);
  if (in < 0 && !missing) return false;
  if (in >= 0) {
    struct stat st {};
    bool read = ::fstat(in, &st) == 0 && readAll(in, bytes);
    if (!read) *error = reason(path);
    mode = st.st_mode & 07777;
    ::close(in);
    if (!read) return false;
    // Anything shorter than the record the kit reads is not a KESTRL.CFG: setting fields
    // in it would write over someone's other file.
    if (bytes.size() < kConfigRecordSize) {
      *error = path + " holds " + std::to_string(bytes.size()) + " bytes, fewer than the " +
               std::to_string(kConfigRecordSize) + " of a KESTRL.CFG; nothing was written";
      return false;
    }
  }
  if (!setCfgFields(bytes, fields, error)) return false;

  // The new bytes go to a scratch file beside the file, which replaces it only once written
  // whole and synced: a failed write (a full disk) leaves the file byte for byte, and a power
  // cut soon after leaves the old file or the new one.
  std::string scratch = dir + "." + base + ".XXXXXX";
  int out = ::mkstemp(scratch.data());
  if (out < 0) {
    *error = reason(scratch);
    return false;
  }
  if (!missing) {
    ::fchmod(out, mode);  // the file keeps its permissions
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out, mode & ~mask);
  }
  bool whole = host::writeAll(out, bytes.data(), bytes.size());
  whole = ::close(out) == 0 && whole;
  if (!whole || !host::replaceHostFile(scratch, path)) {
    *error = "cannot write " + reason(path);
    ::unlink(scratch.c_str());
    return false;
  }
  if (made) *made = missing;
  return true;
}

bool readCfgFields(const std::string& path, CfgFields& fields, std::string* error) {
  bool missing;
  int in = openExisting(path, missing, error);
  if (in < 0) {
    if (missing) *error = path + ": " + std::strerror(ENOENT);
    return false;
  }
  std::vector<unsigned char> bytes;
  bool read = readAll(in, bytes);
  if (!read) *error = reason(path);
  ::close(in);
  if (!read) return false;
  fields = cfgFieldsOf(std::move(bytes));
  return true;
}
