// Buffered files with DOS text-mode translation.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "host/fast_scan.h"
#include "host/file.h"
#include "host/path.h"

namespace host {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Ends the table of stray bytes: behind every position in the buffer.
constexpr uint32_t kNoPosition = 0xFFFFFFFF;
constexpr unsigned char kEndOfText = 0x1A;

// An empty in-memory input still counts as open.
constexpr unsigned char kNoBytes[1] = {0};

// File buffers start on a page: the kernel copies into a buffer that is not aligned to its
// cache lines at a third of the speed. The smaller buffers of in-memory inputs need not.
std::align_val_t bufferAlignment(size_t size) {
  return std::align_val_t{size >= kBufferSize ? 4096u : 64u};
}

unsigned char* newBuffer(size_t size) {
  return new (bufferAlignment(size)) unsigned char[size];
}

void deleteBuffer(unsigned char* buffer, size_t size) {
  if (buffer != nullptr) ::operator delete[](buffer, bufferAlignment(size));
}

}  // namespace

InFile::~InFile() {
  close();
  deleteBuffer(buf_, capacity_ + kScanSpare);
  delete[] lineEnds_;
  delete[] strays_;
}

void InFile::allocate(FileMode mode, size_t capacity) {
  if (buf_ != nullptr && capacity_ < capacity) {
    deleteBuffer(buf_, capacity_ + kScanSpare);
    delete[] lineEnds_;
    delete[] strays_;
    buf_ = nullptr;
    lineEnds_ = strays_ = nullptr;
  }
  if (buf_ == nullptr) {
    buf_ = newBuffer(capacity + kScanSpare);
    capacity_ = capacity;
  }
  if (mode == FileMode::Text && lineEnds_ == nullptr) {
    // Room for a LF or stray byte at every byte, and the entries the scan writes ahead.
    lineEnds_ = new uint32_t[capacity_ + 4];
    strays_ = new uint32_t[capacity_ + 4];
  }
}

bool InFile::open(const char* dosPath, FileMode mode) {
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
  allocate(mode, kBufferSize);
  fd_ = fd;
  mode_ = mode;
  return true;
}

void InFile::openMemory(const void* data, size_t size, FileMode mode) {
  close();
  // An input shorter than the buffer needs no more room than its bytes: tests and fuzz
  // targets open many small ones.
  allocate(mode, std::clamp<size_t>(size, 1, kBufferSize));
  memory_ = size > 0 ? static_cast<const unsigned char*>(data) : kNoBytes;
  memorySize_ = size;
  memoryStart_ = memory_;
  memoryTotal_ = size;
  mode_ = mode;
}

void InFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = memoryStart_ = nullptr;
  memorySize_ = memoryTotal_ = 0;
  taken_ = 0;
  ended_ = false;
  pos_ = len_ = 0;
  lineEndCount_ = nextLineEnd_ = nextStray_ = 0;
}

// Refills the buffer from the source, applying text mode; false at the end of input.
bool InFile::fill() {
  pos_ = len_ = 0;
  lineEndCount_ = nextLineEnd_ = nextStray_ = 0;
  while (!ended_ && isOpen()) {
    size_t got = 0;
    if (memory_ != nullptr) {
      got = std::min(memorySize_, capacity_);
      std::memcpy(buf_, memory_, got);
      memory_ += got;
      memorySize_ -= got;
    } else {
      ssize_t n;
      do n = ::read(fd_, buf_, capacity_);
      while (n < 0 && errno == EINTR);
      if (n > 0) got = static_cast<size_t>(n);
    }
    if (got == 0) {
      ended_ = true;
      break;
    }
    taken_ += got;
    // Text mode ends at the first 0x1A; its CR bytes are dropped as the bytes are taken.
    if (mode_ == FileMode::Text) {
      if (const void* end = std::memchr(buf_, kEndOfText, got)) {
        got = static_cast<size_t>(static_cast<const unsigned char*>(end) - buf_);
        ended_ = true;
      }
    }
    len_ = got;
    if (mode_ == FileMode::Text) findLineEnds();
    if (len_ > 0) return true;
  }
  return false;
}

// Copies buffered text-mode bytes to `out` without their CR bytes, until `room` bytes are
// stored, the buffer is used up or, with `toLineEnd`, a LF is stored; gives the count stored.
size_t InFile::takeText(unsigned char* out, size_t room, bool toLineEnd) {
  const unsigned char* in = buf_ + pos_;
  const unsigned char* end = buf_ + len_;
  size_t done = 0;
  while (in < end && done < room) {
    unsigned char c = *in++;
    if (c == '\r') continue;
    out[done++] = c;
    if (toLineEnd && c == '\n') break;
  }
  pos_ = static_cast<size_t>(in - buf_);
  catchUpLineEnds();
  return done;
}

// Tables the buffered text-mode bytes for takeLine: the position of every LF, and of every
// stray byte, a CR that is not followed by a LF or a NUL (only those need the byte-by-byte
// path: the CR of a CR LF pair stands right before its line end, and a NUL ends the text of
// readLineText). The spare bytes behind the text are blanked first, for the scan; a CR in
// the last byte thus counts as lone.
void InFile::findLineEnds() {
  std::memset(buf_ + len_, ' ', kScanSpare);
  LineEnds found = scanLineEnds(buf_, len_, lineEnds_, strays_);
  strays_[found.strays] = kNoPosition;
  lineEndCount_ = found.count;
  nextLineEnd_ = nextStray_ = 0;
}

// Moves the places in the line tables up to the read position after a byte-by-byte read.
void InFile::catchUpLineEnds() {
  while (nextLineEnd_ < lineEndCount_ && lineEnds_[nextLineEnd_] < pos_) ++nextLineEnd_;
  while (strays_[nextStray_] < pos_) ++nextStray_;
}

size_t InFile::read(void* buf, size_t n) {
  auto* out = static_cast<unsigned char*>(buf);
  size_t done = 0;
  while (done < n) {
    if (pos_ == len_ && !fill()) break;
    if (mode_ == FileMode::Text) {
      done += takeText(out + done, n - done, false);
      continue;
    }
    size_t take = std::min(n - done, len_ - pos_);
    std::memcpy(out + done, buf_ + pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

size_t InFile::readUntilNewline(char* buf, size_t max) {
  auto* out = reinterpret_cast<unsigned char*>(buf);
  size_t done = 0;
  while (done < max) {
    if (pos_ == len_ && !fill()) break;
    if (mode_ == FileMode::Text) {
      if (done == 0) {
        long n = takeLine(out, max);
        if (n >= 0 && static_cast<size_t>(n) < max) {
          out[n] = '\n';
          return static_cast<size_t>(n) + 1;
        }
        if (n >= 0) return max;
      }
      done += takeText(out + done, max - done, true);
      if (done > 0 && out[done - 1] == '\n') break;
      continue;
    }
    size_t take = std::min(max - done, len_ - pos_);
    const void* lf = std::memchr(buf_ + pos_, '\n', take);
    if (lf != nullptr) take = static_cast<const unsigned char*>(lf) - (buf_ + pos_) + 1;
    std::memcpy(out + done, buf_ + pos_, take);
    pos_ += take;
    done += take;
    if (lf != nullptr) break;
  }
  return done;
}

long InFile::readLineTextSlowly(char* buf, size_t max) {
  size_t n = readUntilNewline(buf, max);
  if (n == 0) return -1;
  if (buf[n - 1] == '\n') --n;
  buf[n] = '\0';
  return static_cast<long>(std::strlen(buf));
}

size_t InFile::skip(size_t n) {
  size_t done = 0;
  unsigned char scratch[256];
  while (done < n) {
    if (pos_ == len_ && !fill()) break;
    if (mode_ == FileMode::Text) {
      done += takeText(scratch, std::min(n - done, sizeof scratch), false);
      continue;
    }
    size_t take = std::min(n - done, len_ - pos_);
    pos_ += take;
    done += take;
  }
  return done;
}

size_t InFile::readAt(uint64_t offset, void* buf, size_t n) const {
  if (memoryStart_ != nullptr) {
    if (offset >= memoryTotal_) return 0;
    size_t take = std::min(n, static_cast<size_t>(memoryTotal_ - offset));
    std::memcpy(buf, memoryStart_ + offset, take);
    return take;
  }
  size_t done = 0;
  while (fd_ >= 0 && done < n) {
    ssize_t got =
        ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

OutFile::~OutFile() {
  close();
  deleteBuffer(buf_, kBufferSize);
}

bool OutFile::create(const char* dosPath, FileMode mode) {
  return openFile(dosPath, kReplace, mode);
}

bool OutFile::createNew(const char* dosPath, FileMode mode) {
  return openFile(dosPath, kNew, mode);
}

bool OutFile::append(const char* dosPath, FileMode mode) {
  return openFile(dosPath, kAppend, mode);
}

bool OutFile::openFile(const char* dosPath, How how, FileMode mode) {
  close();
  std::string path = hostPath(dosPath);
  // A file made anew is always a new inode: whatever stands at the name (a file, a hard or
  // symbolic link to someone's file, a FIFO) is removed first, so its bytes are never
  // written over. Only a directory stays, and fails the create. A character device (the
  // sinks /dev/null and /dev/full) is written as it stands: removing one would take it away
  // from everyone.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = -1;
  if (how == kAppend) {
    fd = ::open(path.c_str(), kFlags | O_APPEND, 0666);
  } else {
    struct stat st;
    bool device = how == kReplace && ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    if (device) {
      fd = ::open(path.c_str(), kFlags & ~O_CREAT);
    } else {
      // Someone who plants the name again between the two calls makes the create fail,
      // never lets it write through.
      if (how == kReplace && ::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
      fd = ::open(path.c_str(), kFlags | O_EXCL, 0666);
    }
  }
  if (fd < 0) return false;
  // Added to only when it is a regular file this run made: a FIFO or socket would hang the
  // run or hand the output to someone else.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (how == kReplace && S_ISCHR(st.st_mode)))) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (buf_ == nullptr) buf_ = newBuffer(kBufferSize);
  fd_ = fd;
  mode_ = mode;
  ok_ = true;
  length_ = 0;
  len_ = 0;
  created_ = how != kAppend;
  growAhead_ = false;
  reserved_ = 0;
  return true;
}

void OutFile::createMemory(std::string* target, FileMode mode) {
  close();
  memory_ = target;
  memoryBase_ = target->size();
  mode_ = mode;
  ok_ = true;
  length_ = 0;
  len_ = 0;
}

void OutFile::write(const void* data, size_t n) {
  store(static_cast<const unsigned char*>(data), n, '\n');
}

void OutFile::writeLines(const void* data, size_t n, unsigned char mark) {
  store(static_cast<const unsigned char*>(data), n, mark);
}

void OutFile::store(const unsigned char* in, size_t n, unsigned char mark) {
  if (!isOpen() || !ok_) return;
  const bool text = mode_ == FileMode::Text;
  if (memory_ != nullptr) {
    // The room of a reserve() not committed goes.
    if (memory_->size() != memoryBase_ + length_) memory_->resize(memoryBase_ + length_);
    // Stretches without a line end are appended whole.
    const char* p = reinterpret_cast<const char*>(in);
    const char* end = p + n;
    if (!text && mark == '\n') {
      memory_->append(p, end);
      p = end;
    }
    while (p < end) {
      const char* stop = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (mark != '\n') {
        const void* marked = std::memchr(p, mark, (stop ? stop : end) - p);
        if (marked != nullptr) stop = static_cast<const char*>(marked);
      }
      if (stop == nullptr) stop = end;
      memory_->append(p, stop);
      if (stop == end) break;
      if (text) memory_->push_back('\r');
      memory_->push_back('\n');
      p = stop + 1;
    }
    length_ = memory_->size() - memoryBase_;
    return;
  }
  const bool plain = !text && mark == '\n';
  for (size_t i = 0; i < n && ok_;) {
    // Room for a CR LF pair keeps the translation from splitting across a flush.
    if (len_ + 2 > kBufferSize) {
      flush();
      continue;
    }
    if (plain) {
      size_t take = std::min(n - i, kBufferSize - len_);
      std::memcpy(buf_ + len_, in + i, take);
      len_ += take;
      length_ += take;
      i += take;
      continue;
    }
    size_t used;
    size_t produced =
        copyLineEnds(in + i, n - i, buf_ + len_, kBufferSize - len_, mark, text, used);
    i += used;
    len_ += produced;
    length_ += produced;
  }
}

unsigned char* OutFile::reserve(size_t n) {
  if (!isOpen() || mode_ != FileMode::Raw || !ok_ || n > kBufferSize) return nullptr;
  if (memory_ != nullptr) {
    memory_->resize(memoryBase_ + length_ + n);
    return reinterpret_cast<unsigned char*>(memory_->data() + memoryBase_ + length_);
  }
  if (len_ + n > kBufferSize) flush();
  return ok_ ? buf_ + len_ : nullptr;
}

void OutFile::commitMemory(size_t n) {
  length_ += n;
  memory_->resize(memoryBase_ + length_);
}

void OutFile::patch(uint64_t offset, const void* data, size_t n) {
  if (!isOpen() || !ok_) return;
  if (offset > length_ || n > length_ - offset) {
    ok_ = false;
    return;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  if (memory_ != nullptr) {
    if (n > 0) std::memcpy(memory_->data() + memoryBase_ + offset, in, n);
    return;
  }
  // What lies in the buffer is replaced there; what was written, in the file.
  uint64_t written = length_ - len_;
  if (offset + n > written) {
    size_t before = offset < written ? static_cast<size_t>(written - offset) : 0;
    size_t at = offset < written ? 0 : static_cast<size_t>(offset - written);
    std::memcpy(buf_ + at, in + before, n - before);
    n = before;
  }
  if (n == 0) return;
  if (!created_) {
    ok_ = false;
    return;
  }
  for (size_t done = 0; done < n;) {
    ssize_t put = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok_ = false;
      return;
    }
    done += static_cast<size_t>(put);
  }
}

void OutFile::truncate(uint64_t length) {
  if (!isOpen() || !ok_ || length >= length_) return;
  uint64_t written = length_ - len_;
  if (memory_ != nullptr) {
    memory_->resize(memoryBase_ + length);
  } else if (length >= written) {
    len_ -= static_cast<size_t>(length_ - length);
  } else {
    len_ = 0;
    if (!created_ || ::ftruncate(fd_, static_cast<off_t>(length)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0) {
      ok_ = false;
      return;
    }
    // The space reserved past the new end went with it.
    reserved_ = std::min(reserved_, length);
  }
  length_ = length;
}

void OutFile::puts(const char* s) {
  write(s, std::strlen(s));
}

// Reserves the disk space of the bytes stored so far, and more, in steps of 8 MiB; the
// first refusal (a file system without it, a full disk) ends the reserving.
void OutFile::reserveAhead() {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  constexpr uint64_t kStep = 8 << 20;
  while (growAhead_ && reserved_ < length_) {
    // Given back at the close even when refused: a refusal can come after a part was reserved.
    reserved_ += kStep;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_ - kStep), kStep) != 0)
      growAhead_ = false;
  }
#else
  growAhead_ = false;
#endif
}

// Writes the buffer out; a failed or short write marks the file as failed for good.
void OutFile::flush() {
  if (growAhead_ && ok_) reserveAhead();
  size_t done = 0;
  while (ok_ && done < len_) {
    ssize_t n = ::write(fd_, buf_ + done, len_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok_ = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  len_ = 0;
}

bool OutFile::close() {
  if (fd_ >= 0) {
    flush();
    // Space reserved past the end is given back. The file's length does not change, so a
    // failure here leaves its bytes as they are. After a failed write the file ends where the
    // writes stopped, short of length_: cutting it there keeps a full disk from getting a hole.
    if (reserved_ > 0) {
      off_t end = ok_ ? static_cast<off_t>(length_) : ::lseek(fd_, 0, SEEK_CUR);
      int given = end >= 0 ? ::ftruncate(fd_, end) : -1;
      static_cast<void>(given);
    }
    if (::close(fd_) != 0) ok_ = false;
    fd_ = -1;
  }
  if (memory_ != nullptr) memory_->resize(memoryBase_ + length_);
  memory_ = nullptr;
  return ok_;
}

}  // namespace host
