// Buffered files with DOS text-mode translation: everything of InFile and OutFile above
// their bytes, the same on every platform and for every FileBytes.
#include "host/file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "host/fast_scan.h"

namespace host {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Ends the table of stray bytes: behind every position in the buffer.
constexpr uint32_t kNoPosition = 0xFFFFFFFF;

// File buffers start on a page: the kernel copies into a buffer that is not aligned to its
// cache lines at a third of the speed. The smaller buffers of short inputs need not.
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
  deleteBuffer(own_, capacity_ + kScanSpare);
  delete[] lineEnds_;
  delete[] strays_;
}

void InFile::allocate(FileMode mode, size_t capacity) {
  if (own_ != nullptr && capacity_ < capacity) {
    deleteBuffer(own_, capacity_ + kScanSpare);
    delete[] lineEnds_;
    delete[] strays_;
    own_ = nullptr;
    lineEnds_ = strays_ = nullptr;
  }
  if (own_ == nullptr) {
    own_ = newBuffer(capacity + kScanSpare);
    capacity_ = capacity;
  }
  buf_ = own_;
  if (mode == FileMode::Text && lineEnds_ == nullptr) {
    // Room for a LF or stray byte at every byte, and the entries the scan writes ahead.
    lineEnds_ = new uint32_t[capacity_ + kScanTableSpare];
    strays_ = new uint32_t[capacity_ + kScanTableSpare];
  }
}

void InFile::open(FileBytes& bytes, FileMode mode) {
  close();
  start(bytes, mode);
}

void InFile::open(std::unique_ptr<FileBytes> bytes, FileMode mode) {
  close();
  held_ = std::move(bytes);
  start(*held_, mode);
}

void InFile::start(FileBytes& bytes, FileMode mode) {
  // An input shorter than the buffer needs no more room than its bytes: tests and fuzz
  // targets open many small ones.
  allocate(mode, std::clamp<uint64_t>(bytes.length(), 1, kBufferSize));
  bytes_ = &bytes;
  mode_ = mode;
}

void InFile::close() {
  if (bytes_ != nullptr) bytes_->close();
  bytes_ = nullptr;
  held_.reset();
  taken_ = 0;
  ended_ = failed_ = false;
  buf_ = own_;
  pos_ = len_ = 0;
  lineEndCount_ = nextLineEnd_ = nextStray_ = 0;
}

// Refills the buffer from the source, applying text mode; false at the end of input.
bool InFile::fill() {
  pos_ = len_ = 0;
  lineEndCount_ = nextLineEnd_ = nextStray_ = 0;
  while (!ended_ && isOpen()) {
    // Raw mode only reads its buffer, so it can read the bytes where they lie; text mode
    // blanks the bytes behind them for its scan.
    size_t got;
    buf_ = mode_ == FileMode::Raw ? bytes_->lend(taken_, capacity_, got) : nullptr;
    if (buf_ == nullptr) {
      buf_ = own_;
      got = bytes_->readAt(taken_, own_, capacity_);
    }
    if (got == 0 || got == FileBytes::kReadFailed) {
      if (got != 0) failed_ = true;
      ended_ = true;
      break;
    }
    taken_ += got;
    len_ = got;
    // Text mode ends at the first 0x1A, which the scan for line ends finds; its CR bytes are
    // dropped as the bytes are taken.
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
// readLineText). The spare bytes behind the bytes read are blanked first, for the scan; a CR
// in the last byte of the text thus counts as lone. A 0x1A ends the text and the input.
void InFile::findLineEnds() {
  std::memset(own_ + len_, ' ', kScanSpare);
  LineEnds found = scanLineEnds(buf_, len_, lineEnds_, strays_);
  if (found.text < len_) {
    len_ = found.text;
    ended_ = true;
  }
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

size_t InFile::readAt(uint64_t offset, void* buf, size_t n) {
  size_t done = 0;
  while (bytes_ != nullptr && done < n) {
    size_t got = bytes_->readAt(offset + done, static_cast<char*>(buf) + done, n - done);
    if (got == 0) break;
    if (got == FileBytes::kReadFailed) {
      failed_ = true;
      break;
    }
    done += got;
  }
  return done;
}

OutFile::~OutFile() {
  close();
  deleteBuffer(buf_, kBufferSize);
}

void OutFile::open(FileBytes& bytes, FileMode mode, bool append) {
  close();
  start(bytes, mode, append);
}

void OutFile::open(std::unique_ptr<FileBytes> bytes, FileMode mode, bool append) {
  close();
  held_ = std::move(bytes);
  start(*held_, mode, append);
}

void OutFile::start(FileBytes& bytes, FileMode mode, bool append) {
  if (buf_ == nullptr) buf_ = newBuffer(kBufferSize);
  bytes_ = &bytes;
  base_ = append ? bytes.length() : 0;
  mode_ = mode;
  ok_ = true;
  length_ = 0;
  len_ = 0;
  created_ = !append;
  growAhead_ = false;
  reserved_ = 0;
  // A file made anew holds nothing of what the bytes held (a new file on the disk is empty).
  if (created_ && bytes.length() != 0 && !bytes.truncate(0)) ok_ = false;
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
  if (len_ + n > kBufferSize) flush();
  return ok_ ? buf_ + len_ : nullptr;
}

void OutFile::patch(uint64_t offset, const void* data, size_t n) {
  if (!isOpen() || !ok_) return;
  if (offset > length_ || n > length_ - offset) {
    ok_ = false;
    return;
  }
  const auto* in = static_cast<const unsigned char*>(data);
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
  if (!bytes_->writeAt(base_ + offset, in, n)) ok_ = false;
}

void OutFile::truncate(uint64_t length) {
  if (!isOpen() || !ok_ || length >= length_) return;
  uint64_t written = length_ - len_;
  if (length >= written) {
    len_ -= static_cast<size_t>(length_ - length);
  } else {
    len_ = 0;
    if (!created_ || !bytes_->truncate(length)) {
      ok_ = false;
      return;
    }
    // The room reserved past the new end went with it.
    reserved_ = std::min(reserved_, length);
  }
  length_ = length;
}

void OutFile::puts(const char* s) {
  write(s, std::strlen(s));
}

// Reserves the room of the bytes stored so far, and more, in steps of 8 MiB; the first
// refusal (bytes without it, a full disk) ends the reserving.
void OutFile::reserveAhead() {
  constexpr uint64_t kStep = 8 << 20;
  while (growAhead_ && reserved_ < length_) {
    // Given back at the close even when refused: a refusal can come after a part was reserved.
    reserved_ += kStep;
    if (!bytes_->reserve(reserved_ - kStep, kStep)) growAhead_ = false;
  }
}

// Writes the buffer out; a failed or short write marks the file as failed for good.
void OutFile::flush() {
  if (growAhead_ && ok_) reserveAhead();
  if (ok_ && len_ > 0 && !bytes_->writeAt(base_ + length_ - len_, buf_, len_)) ok_ = false;
  len_ = 0;
}

bool OutFile::close() {
  if (bytes_ != nullptr) {
    flush();
    if (!bytes_->close()) ok_ = false;
    bytes_ = nullptr;
    held_.reset();
  }
  return ok_;
}

}  // namespace host
