// The disk's bytes under a file: what the disk's FileSystem hands its InFile and OutFile
// objects. Its code is the platform's (file-posix.cc).
#pragma once

#include <cstdint>

#include "host/file.h"

namespace host {

/// A file on the disk as a FileBytes.
class DiskBytes final : public FileBytes {
 public:
  /// How a file is opened for writing: made anew in place of what stood at the name, made
  /// only where nothing stands, or added to at its end; kNewHere as kNew for a name of the
  /// current directory taken exactly as spelled.
  enum How { kReplace, kNew, kAppend, kNewHere };
  DiskBytes() = default;
  ~DiskBytes() override;
  DiskBytes(const DiskBytes&) = delete;
  DiskBytes& operator=(const DiskBytes&) = delete;

  /// Opens the regular file at a DOS-form path for reading (a link to one counts).
  bool openForReading(const char* dosPath);
  /// Opens a DOS-form path for writing (see FileSystem::create, createNew and append).
  bool openForWriting(const char* dosPath, How how);
  /// True while a file is open.
  bool isOpen() const { return handle_ >= 0; }

  /// The FileBytes calls, on the open file; its key is its device and inode.
  FileKey key() const override { return key_; }
  size_t readAt(uint64_t offset, void* buf, size_t n) override;
  bool writeAt(uint64_t offset, const void* data, size_t n) override;
  bool truncate(uint64_t length) override;
  uint64_t length() const override { return length_; }
  bool reserve(uint64_t offset, uint64_t n) override;
  /// Gives back room reserved past the end, then closes.
  bool close() override;

 private:
  intptr_t handle_ = -1;
  uint64_t position_ = 0;  // where the handle's own offset stands: writes there go in order
  uint64_t length_ = 0;    // bytes in the file: as opened, then as stored and truncated
  bool reserved_ = false;  // room was asked for past the end, to give back at the close
  FileKey key_;
};

}  // namespace host
