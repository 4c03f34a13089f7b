// Files on the disk under InFile and OutFile: descriptors, read and write in order where the
// file is taken in order, pread and pwrite where it is not.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/disk_bytes.h"
#include "host/path.h"

namespace host {

DiskBytes::~DiskBytes() {
  close();
}

bool DiskBytes::openForReading(const char* dosPath) {
  close();
  std::string path = hostPath(dosPath);
  // Only a regular file is read (a link to one counts): a FIFO at the name would hang the
  // run, a device would feed it endless bytes. O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  key_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  position_ = 0;
  length_ = static_cast<uint64_t>(st.st_size);
  reserved_ = false;
  return true;
}

bool DiskBytes::openForWriting(const char* dosPath, How how) {
  close();
  std::string path = how == kNewHere ? std::string(dosPath) : hostPath(dosPath);
  // A file made anew is always a new inode: whatever stands at the name (a file, a hard or
  // symbolic link to someone's file, a FIFO, a device) is removed first, so nothing is ever
  // written through it. Only a directory stays, and fails the create. An append goes only
  // to a regular file that is there (its caller checks it is the one it made).
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  int fd = -1;
  if (how == kAppend) {
    // Not kept waiting by a FIFO that stands at the name (refused below).
    fd = ::open(path.c_str(), kFlags | O_APPEND | O_NONBLOCK);
  } else {
    // Someone who plants the name again between the two calls makes the create fail,
    // never lets it write through.
    if (how == kReplace && ::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  }
  if (fd < 0) return false;
  // Written only when it is a regular file: a FIFO or socket would hang the run or hand the
  // output to someone else, a device would take the bytes.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // A file made here is new (O_EXCL), never a FIFO: only an append was opened without waiting.
  if (how == kAppend) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  key_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // Appended bytes go behind the end whatever the offset (O_APPEND), which is where the
  // writes of an appended file stand.
  length_ = static_cast<uint64_t>(st.st_size);
  position_ = how == kAppend ? length_ : 0;
  reserved_ = false;
  return true;
}

size_t DiskBytes::readAt(uint64_t offset, void* buf, size_t n) {
  int fd = static_cast<int>(handle_);
  if (fd < 0) return 0;
  for (;;) {
    ssize_t got =
        offset == position_ ? ::read(fd, buf, n) : ::pread(fd, buf, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return kReadFailed;
    if (got == 0) return 0;
    if (offset == position_) position_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
  }
}

bool DiskBytes::writeAt(uint64_t offset, const void* data, size_t n) {
  int fd = static_cast<int>(handle_);
  const auto* in = static_cast<const unsigned char*>(data);
  for (size_t done = 0; done < n;) {
    uint64_t at = offset + done;
    bool inOrder = at == position_;
    ssize_t put = inOrder ? ::write(fd, in + done, n - done)
                          : ::pwrite(fd, in + done, n - done, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
    if (inOrder) position_ += static_cast<uint64_t>(put);
    if (offset + done > length_) length_ = offset + done;
  }
  return true;
}

bool DiskBytes::truncate(uint64_t length) {
  int fd = static_cast<int>(handle_);
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0 ||
      ::lseek(fd, static_cast<off_t>(length), SEEK_SET) < 0)
    return false;
  length_ = position_ = length;
  return true;
}

bool DiskBytes::reserve(uint64_t offset, uint64_t n) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  reserved_ = true;
  return ::fallocate(static_cast<int>(handle_), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(n)) == 0;
#else
  static_cast<void>(offset);
  static_cast<void>(n);
  return false;
#endif
}

bool DiskBytes::close() {
  if (handle_ < 0) return true;
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  // Room reserved past the end is given back. The file's length does not change, so a
  // failure here leaves its bytes as they are. After a failed write the file ends where the
  // writes stopped: cutting it there keeps a full disk from getting a hole.
  if (reserved_) {
    int given = ::ftruncate(fd, static_cast<off_t>(length_));
    static_cast<void>(given);
  }
  return ::close(fd) == 0;
}

}  // namespace host
