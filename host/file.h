// Buffered files in DOS text or raw mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class FileMode {
  Text,  ///< reading drops every CR and ends at the first 0x1A; writing stores LF as CR LF
  Raw,   ///< bytes as they are
};

/// A buffered input file, or an in-memory input for tests and fuzzers.
class InFile {
 public:
  InFile() = default;
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  /// Opens a DOS-form path for reading; false when it cannot be opened.
  bool open(const char* dosPath, FileMode mode);
  /// Reads from `size` bytes at `data` (not copied; must outlive the reads).
  void openMemory(const void* data, size_t size, FileMode mode);
  bool isOpen() const { return fd_ >= 0 || memory_ != nullptr; }

  /// Reads up to `n` bytes; gives the count, 0 at the end of input or on a read error.
  size_t read(void* buf, size_t n);
  /// Reads at most `max` bytes, stopping after the first LF; gives the count, 0 at the end.
  /// `buf` holds `max` + 1 bytes (room for the NUL a caller puts behind the line); those
  /// past the line may be written over.
  size_t readUntilNewline(char* buf, size_t max);
  /// The bytes buffered and not yet read, refilled first when none are left; sets `n` to
  /// their count, 0 at the end of input. Readers that scan lines in place take them with
  /// `advance`. Raw mode only: a text-mode buffer still holds its CR bytes.
  const unsigned char* peek(size_t& n) {
    if (pos_ == len_ && !fill()) {
      n = 0;
      return buf_;
    }
    n = len_ - pos_;
    return buf_ + pos_;
  }
  /// Takes `n` of the bytes `peek` gave.
  void advance(size_t n) { pos_ += n; }
  /// Skips up to `n` bytes; gives the count skipped.
  size_t skip(size_t n);
  void close();

 private:
  bool fill();
  size_t takeText(unsigned char* out, size_t room, bool toLineEnd);
  size_t takeShortLine(unsigned char* out, size_t max);

  int fd_ = -1;
  FileMode mode_ = FileMode::Raw;
  const unsigned char* memory_ = nullptr;
  size_t memorySize_ = 0;
  bool ended_ = false;  // 0x1A seen in text mode, end of file or read error
  unsigned char* buf_ = nullptr;
  size_t pos_ = 0;
  size_t len_ = 0;
};

/// A buffered output file, or an in-memory output for tests and fuzzers. A failed write is
/// remembered; the caller asks `ok()` or the result of `close()`.
class OutFile {
 public:
  OutFile() = default;
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  /// Creates (or empties) a DOS-form path for writing; false when it cannot be created.
  bool create(const char* dosPath, FileMode mode);
  /// Opens a DOS-form path for writing at its end, creating it when missing; false when
  /// it cannot be opened.
  bool append(const char* dosPath, FileMode mode);
  /// Appends everything written to `*target` instead of a file.
  void createMemory(std::string* target, FileMode mode);
  bool isOpen() const { return fd_ >= 0 || memory_ != nullptr; }

  void write(const void* data, size_t n);
  void put(char c) { write(&c, 1); }
  /// Room for `n` bytes at the end of a raw file's buffer, which is flushed first when they
  /// do not fit, for the caller to fill and then store with `commit(n)`; null for text mode,
  /// in-memory output, a failed file or more bytes than the buffer holds (use `write`).
  unsigned char* reserve(size_t n);
  /// Stores the `n` bytes filled in at what `reserve` gave.
  void commit(size_t n) {
    len_ += n;
    length_ += n;
  }
  /// Writes the bytes with every `mark` byte written as a line end, as if it were a LF.
  void writeLines(const void* data, size_t n, unsigned char mark);
  void puts(const char* s);
  /// Bytes stored so far, buffered bytes included (text mode counts the CR bytes it adds).
  uint64_t length() const { return length_; }
  /// False once any write (or the final flush) has failed.
  bool ok() const { return ok_; }
  /// Flushes and closes; gives ok().
  bool close();

 private:
  /// Opens for writing with O_TRUNC or O_APPEND as `how`.
  bool openFile(const char* dosPath, int how, FileMode mode);
  void flush();
  void store(const unsigned char* in, size_t n, unsigned char mark);

  int fd_ = -1;
  FileMode mode_ = FileMode::Raw;
  std::string* memory_ = nullptr;
  bool ok_ = true;
  uint64_t length_ = 0;
  unsigned char* buf_ = nullptr;
  size_t len_ = 0;
};

}  // namespace host
