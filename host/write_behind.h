// Bytes written behind their writes: a thread of their own writes the last blocks of a file
// while the caller makes the next ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "host/file.h"

namespace host {

/// A FileBytes that stores its writes in another, those in order at the end gathered in
/// blocks and written on a thread of its own, a few blocks at most; any other call waits
/// until they are written. A failed write shows at the next call or at close(), and nothing
/// after it is written.
class WriteBehindBytes final : public FileBytes {
 public:
  /// The block each write underneath takes, and how many wait to be written at most.
  static constexpr size_t kBlockSize = 256 * 1024;
  static constexpr size_t kBlocks = 4;
  /// The bytes written directly before the thread starts: a short file is not worth one.
  static constexpr uint64_t kDirectBytes = 2 * kBlockSize;

  /// Writes into `under`, which must outlive the writes and is closed by close(); its first
  /// `direct` bytes directly, the rest behind on a thread when one can be started.
  explicit WriteBehindBytes(FileBytes& under, uint64_t direct = kDirectBytes);
  /// The same into bytes it holds from now on.
  explicit WriteBehindBytes(std::unique_ptr<FileBytes> under);
  ~WriteBehindBytes() override;
  WriteBehindBytes(const WriteBehindBytes&) = delete;
  WriteBehindBytes& operator=(const WriteBehindBytes&) = delete;

  FileKey key() const override { return under_ != nullptr ? under_->key() : FileKey{}; }
  size_t readAt(uint64_t offset, void* buf, size_t n) override;
  bool writeAt(uint64_t offset, const void* data, size_t n) override;
  bool truncate(uint64_t length) override;
  uint64_t length() const override { return length_; }
  bool reserve(uint64_t offset, uint64_t n) override;
  /// Writes what waits, then closes the bytes underneath; false when any write failed.
  bool close() override;

 private:
  struct Block {
    unsigned char* bytes = nullptr;
    uint64_t offset = 0;
    size_t length = 0;
  };

  bool startThread();
  void writeBehind();
  void handOn();
  bool settle();
  void waitForRoom(std::unique_lock<std::mutex>& lock, size_t most);
  void stop();

  std::unique_ptr<FileBytes> held_;
  FileBytes* under_ = nullptr;  // held_ or the caller's; null once closed
  uint64_t length_ = 0;         // as the writes so far leave it, written or waiting
  uint64_t direct_ = 0;
  std::thread thread_;
  std::mutex mutex_;       // guards the counts, front_, stopping_, failed_ and who waits
  std::mutex underMutex_;  // one caller of under_ at a time
  std::condition_variable work_, room_;  // blocks were handed on; a block was written
  bool writerWaits_ = false, behindWaits_ = false;
  Block blocks_[kBlocks];
  size_t front_ = 0;   // the block the thread writes next
  size_t queued_ = 0;  // blocks handed on from front_ on
  size_t fill_ = 0;    // the block being filled, the one after them: the caller's thread's alone
  bool stopping_ = false;
  bool failed_ = false;
  bool running_ = false;
};

}  // namespace host
