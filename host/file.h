// Buffered files in DOS text or raw mode, over a lowest layer that holds their bytes.
//
// InFile and OutFile do all the work of a file (buffering, text mode, the line tables, the
// room a writer fills in place, patching, truncating) the same way whatever holds the bytes;
// only FileBytes, the bytes at an offset and their length, differs. The disk is one such
// layer (DiskBytes, whose code is the platform's); a test or fuzz target hands in its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/fast_scan.h"

namespace host {

/// How a file's bytes are taken.
enum class FileMode {
  Text,  ///< reading drops every CR and ends at the first 0x1A; writing stores LF as CR LF
  Raw,   ///< bytes as they are
};

/// What tells one file from every other while it exists: on the disk its device and inode.
struct FileKey {
  uint64_t device = 0, inode = 0;
  bool operator==(const FileKey&) const = default;
};

/// The bytes of one open file: what a file keeps underneath its buffers.
class FileBytes {
 public:
  /// What readAt gives for a read that failed, never a count of bytes.
  static constexpr size_t kReadFailed = SIZE_MAX;
  virtual ~FileBytes() = default;
  /// The file these bytes are; by default the object itself, which is one file's bytes.
  virtual FileKey key() const { return {0, reinterpret_cast<uintptr_t>(this)}; }
  /// Reads up to `n` bytes at `offset`; gives the count, 0 past the end, kReadFailed when
  /// the read failed. A count below `n` is no end: the bytes after them are asked for again.
  virtual size_t readAt(uint64_t offset, void* buf, size_t n) = 0;
  /// Stores the `n` bytes at `offset`, at most at the end; false when not all were stored.
  virtual bool writeAt(uint64_t offset, const void* data, size_t n) = 0;
  /// Takes back the bytes from `length` on; false when that fails.
  virtual bool truncate(uint64_t length) = 0;
  /// The count of bytes held.
  virtual uint64_t length() const = 0;
  /// Sets room aside for the `n` bytes at `offset` ahead of their writes, without changing
  /// the length; false when it cannot, which costs nothing but the saving.
  virtual bool reserve(uint64_t offset, uint64_t n) {
    static_cast<void>(offset);
    static_cast<void>(n);
    return false;
  }
  /// Reads in order without a copy, for a reader that does not change the bytes: up to `most`
  /// bytes from `offset`, the next after the last ones lent, where the bytes already hold
  /// them; sets `n` to their count (0 past the end, kReadFailed when the read failed) and
  /// gives where they lie, which holds them until the next call of lend or close. Null where
  /// the bytes lend nothing, by default: then readAt.
  virtual const unsigned char* lend(uint64_t offset, size_t most, size_t& n) {
    static_cast<void>(offset);
    static_cast<void>(most);
    n = 0;
    return nullptr;
  }
  /// Ends the use of the bytes; false when a failure shows only now.
  virtual bool close() { return true; }
};

/// A buffered input file.
class InFile {
 public:
  InFile() = default;
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  /// Reads from `bytes`, which must outlive the reads.
  void open(FileBytes& bytes, FileMode mode);
  /// Reads from `bytes`, which the file holds from now on and closes with itself: how a
  /// FileSystem hands out a file of its own.
  void open(std::unique_ptr<FileBytes> bytes, FileMode mode);
  /// True while a file is open.
  bool isOpen() const { return bytes_ != nullptr; }
  /// The count of bytes of the input, as it stands now.
  uint64_t length() const { return bytes_ != nullptr ? bytes_->length() : 0; }
  /// The open file's key (see FileBytes::key), to know it again in a listing.
  FileKey key() const { return bytes_ != nullptr ? bytes_->key() : FileKey{}; }
  /// True once a read of the input failed: every read after it gives the end, which then is
  /// not the input's. A reader asks this where it meets the end.
  bool failed() const { return failed_; }

  /// Reads up to `n` bytes; gives the count, 0 at the end of input or on a read error.
  size_t read(void* buf, size_t n);
  /// Reads at most `max` bytes, stopping after the first LF; gives the count, 0 at the end.
  /// `buf` holds `max` + 1 bytes (room for the NUL a caller puts behind the line); those
  /// past the line may be written over, but a read that gives nothing leaves `buf` as it was.
  size_t readUntilNewline(char* buf, size_t max);
  /// Reads as readUntilNewline does, then ends the text with a NUL in place of its LF; gives
  /// the length of the text up to its first NUL (without the LF), -1 at the end.
  long readLineText(char* buf, size_t max) {
    long n = takeLine(reinterpret_cast<unsigned char*>(buf), max);
    return n >= 0 ? n : readLineTextSlowly(buf, max);
  }
  /// The next text-mode line where readLineText would give it from the buffer as it stands:
  /// sets `text` to its text in the buffer, which holds it until the next read that does not
  /// come through here, and gives its length (below `max` for a whole line, whose LF is taken
  /// too; `max` for the first bytes of a longer one, the rest left for the next read); -1,
  /// the input as it was, where its LF is not buffered or a stray byte (a lone CR, a NUL)
  /// stands in what is taken. At least kLineCopySpare bytes are readable at `text`.
  long takeBufferedLine(const unsigned char*& text, size_t max) {
    if (nextLineEnd_ == lineEndCount_) return -1;
    size_t lf = lineEnds_[nextLineEnd_];
    size_t span = lf - pos_;
    size_t stray = strays_[nextStray_];
    size_t length = span - (span > 0 && buf_[lf - 1] == '\r' ? 1 : 0);
    // The bytes from buf_ + pos_ to buf_ + lf + kLineCopySpare lie in the buffer: lf is
    // below len_, which kScanSpare spare bytes follow.
    static_assert(kLineCopySpare <= kScanSpare);
    text = buf_ + pos_;
    if (lf <= stray && length < max) {
      pos_ = lf + 1;
      ++nextLineEnd_;
      return static_cast<long>(length);
    }
    if (length >= max && pos_ + max <= stray) {
      pos_ += max;
      return static_cast<long>(max);
    }
    return -1;
  }
  /// Hands each next line that takeBufferedLine would give whole, in order, to
  /// `take(text, length)`, until one it would not give whole (a longer line, a stray byte, an
  /// end not buffered), which is left for the next read. The reads' state stays in locals
  /// meanwhile, out of reach of the stores `take` makes, so `take` must not use the file.
  template <typename Take>
  void takeBufferedLines(size_t max, Take&& take) {
    const unsigned char* const buf = buf_;
    const uint32_t* const ends = lineEnds_;
    const size_t count = lineEndCount_;
    const size_t stray = count > nextLineEnd_ ? strays_[nextStray_] : 0;
    size_t next = nextLineEnd_;
    size_t pos = pos_;
    while (next < count) {
      size_t lf = ends[next];
      size_t span = lf - pos;
      size_t length = span - (span > 0 && buf[lf - 1] == '\r' ? 1 : 0);
      if (lf > stray || length >= max) break;
      const unsigned char* text = buf + pos;
      pos = lf + 1;
      ++next;
      take(text, length);
    }
    pos_ = pos;
    nextLineEnd_ = next;
  }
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
  /// The bytes buffered and not yet read, as peek gives them but never refilled: `n` is 0
  /// when none are left.
  const unsigned char* buffered(size_t& n) const {
    n = len_ - pos_;
    return buf_ + pos_;
  }
  /// Takes `n` of the bytes `peek` or `buffered` gave.
  void advance(size_t n) { pos_ += n; }
  /// Skips up to `n` bytes; gives the count skipped.
  size_t skip(size_t n);
  /// Raw mode: the offset in the input of the next byte a read gives.
  uint64_t offset() const { return taken_ - (len_ - pos_); }
  /// Raw mode: reads up to `n` bytes at `offset` of the input, for a look ahead, without
  /// moving the reads on; gives the count, fewer past the end or on a read error (which
  /// marks the input failed).
  size_t readAt(uint64_t offset, void* buf, size_t n);
  /// Ends the reads, closing the bytes (and dropping those the file holds).
  void close();

 private:
  bool fill();
  size_t takeText(unsigned char* out, size_t room, bool toLineEnd);
  /// takeBufferedLine, with the line copied to `out` and ended with a NUL; -1 for
  /// readUntilNewline.
  long takeLine(unsigned char* out, size_t max) {
    const unsigned char* text;
    long n = takeBufferedLine(text, max);
    if (n < 0) return -1;
    size_t length = static_cast<size_t>(n);
    // The spare copy stays inside both buffers: `out` holds `max` + 1 bytes, at least
    // kLineCopySpare here, and bytes past the line may be written over; the copy reads no
    // further than takeBufferedLine allows.
    if (length == max)
      std::memcpy(out, text, max);
    else if (max + 1 >= kLineCopySpare)
      copyLineWithSpare(out, text, length);
    else
      copyLine(out, text, length);
    out[length] = '\0';
    return n;
  }
  long readLineTextSlowly(char* buf, size_t max);
  void start(FileBytes& bytes, FileMode mode);
  void allocate(FileMode mode, size_t capacity);
  void findLineEnds();
  void catchUpLineEnds();

  std::unique_ptr<FileBytes> held_;  // the bytes the file holds, or none
  FileBytes* bytes_ = nullptr;       // held_ or the caller's
  FileMode mode_ = FileMode::Raw;
  uint64_t taken_ = 0;                  // bytes taken from the source into the buffer so far
  bool ended_ = false;                  // 0x1A seen in text mode, end of file or read error
  bool failed_ = false;                 // a read error
  const unsigned char* buf_ = nullptr;  // own_, or in raw mode the bytes lent by bytes_
  unsigned char* own_ = nullptr;
  size_t capacity_ = 0;  // bytes of own_ that a fill takes, kScanSpare spare bytes behind them
  size_t pos_ = 0;
  size_t len_ = 0;
  // Text mode: where the buffered lines end, and the CR bytes not followed by a LF.
  uint32_t* lineEnds_ = nullptr;
  uint32_t* strays_ = nullptr;
  size_t lineEndCount_ = 0;
  size_t nextLineEnd_ = 0;  // first entry at or behind pos_
  size_t nextStray_ = 0;    // likewise
};

/// A buffered output file. A failed write is remembered; the caller asks `ok()` or the result
/// of `close()`.
class OutFile {
 public:
  OutFile() = default;
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  /// Writes into `bytes`, which must outlive the file: from their start as a file made anew
  /// (what they held is taken back), or with `append` behind their end.
  void open(FileBytes& bytes, FileMode mode, bool append);
  /// Writes into `bytes` as the other open does; the file holds them from now on and closes
  /// them with itself: how a FileSystem hands out a file of its own.
  void open(std::unique_ptr<FileBytes> bytes, FileMode mode, bool append);
  /// True while a file is open.
  bool isOpen() const { return bytes_ != nullptr; }
  /// The open file's key (see FileBytes::key), for an append to it later.
  FileKey key() const { return bytes_ != nullptr ? bytes_->key() : FileKey{}; }

  /// Writes `n` bytes (in text mode each LF as CR LF).
  void write(const void* data, size_t n);
  /// Writes one byte, as write() does.
  void put(char c) { write(&c, 1); }
  /// Room for `n` bytes at the end of a raw file's buffer, which is flushed first when they
  /// do not fit, for the caller to fill and then store with `commit(n)`; null for text mode,
  /// a failed file or more bytes than the buffer holds (use `write`).
  unsigned char* reserve(size_t n);
  /// Stores the `n` bytes filled in at what `reserve` gave.
  void commit(size_t n) {
    len_ += n;
    length_ += n;
  }
  /// Reserves room ahead of the writes of a file made anew, in large steps, which
  /// spares the file system its work per page on a large file; the file's length stays the
  /// bytes written, and what is reserved past them is given back when the file closes. Bytes
  /// that cannot reserve take the writes as before.
  void growAhead() { growAhead_ = isOpen() && created_; }
  /// Writes the bytes with every `mark` byte written as a line end, as if it were a LF.
  void writeLines(const void* data, size_t n, unsigned char mark);
  /// Writes the NUL-ended text, as write() does.
  void puts(const char* s);
  /// Bytes stored so far, buffered bytes included (text mode counts the CR bytes it adds):
  /// the offset at which the next byte goes.
  uint64_t length() const { return length_; }
  /// Replaces the `n` stored bytes at `offset` with those at `data`, whether they are still
  /// buffered or already written: a header filled in once what follows it is known. Bytes
  /// outside those stored, or already written to a file not made anew, mark the
  /// file failed.
  void patch(uint64_t offset, const void* data, size_t n);
  /// Takes back every byte stored from `length` on, buffered or written, as patch() can;
  /// the next write goes there. Nothing happens when `length` is not below length().
  void truncate(uint64_t length);
  /// False once any write (or the final flush) has failed.
  bool ok() const { return ok_; }
  /// Flushes and closes; gives ok().
  bool close();

 private:
  void start(FileBytes& bytes, FileMode mode, bool append);
  void flush();
  void reserveAhead();
  void store(const unsigned char* in, size_t n, unsigned char mark);

  std::unique_ptr<FileBytes> held_;  // the bytes the file holds, or none
  FileBytes* bytes_ = nullptr;       // held_ or the caller's
  uint64_t base_ = 0;                // where this file's bytes begin in bytes_: 0 unless appended
  FileMode mode_ = FileMode::Raw;
  bool ok_ = true;
  uint64_t length_ = 0;
  unsigned char* buf_ = nullptr;
  size_t len_ = 0;
  bool created_ = false;  // made anew: the file's bytes start at offset 0
  bool growAhead_ = false;
  uint64_t reserved_ = 0;  // room asked for from offset 0
};

}  // namespace host
