// Files in memory for tests and fuzz targets: bytes that InFile and OutFile run over as they
// run over the disk, with all their buffering, text mode, patching and truncating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/file.h"

namespace kit_testing {

/// Counts the writes to a set of MemoryBytes and fails the one asked for, as a full disk
/// fails a write.
struct WriteFaults {
  uint64_t count = 0;   ///< writes so far
  uint64_t failAt = 0;  ///< the write that brings the count here fails; 0: none does
  /// Counts a write; false when it is the one to fail.
  bool pass() { return ++count != failAt; }
};

/// Bytes in memory under an InFile or OutFile: a string of the caller's, or a view that is
/// read in place and refuses writes.
class MemoryBytes final : public host::FileBytes {
 public:
  MemoryBytes() = default;
  /// Reads and writes `*bytes`.
  explicit MemoryBytes(std::string* bytes) { hold(bytes); }
  /// Reads `bytes` in place; they must outlive the reads.
  explicit MemoryBytes(std::string_view bytes) { view(bytes); }
  void hold(std::string* bytes) {
    bytes_ = bytes;
    view_ = {};
  }
  void view(std::string_view bytes) {
    bytes_ = nullptr;
    view_ = bytes;
  }
  /// Counts every write in `faults`, which fails the one it names; null: no write fails.
  void countWrites(WriteFaults* faults) { faults_ = faults; }
  /// Fails every read from byte `offset` on, as a disk fails at a sector it cannot read: a
  /// read that reaches past it gives the bytes before it.
  void failReadsFrom(uint64_t offset) { badFrom_ = offset; }

  size_t readAt(uint64_t offset, void* buf, size_t n) override;
  bool writeAt(uint64_t offset, const void* data, size_t n) override;
  bool truncate(uint64_t length) override;
  uint64_t length() const override { return bytes_ != nullptr ? bytes_->size() : view_.size(); }

 private:
  std::string* bytes_ = nullptr;
  std::string_view view_;
  WriteFaults* faults_ = nullptr;
  uint64_t badFrom_ = UINT64_MAX;
};

}  // namespace kit_testing
