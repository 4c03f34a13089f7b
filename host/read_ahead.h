// Bytes read ahead of their reads: a thread of their own reads the next blocks of a file while
// the caller works through the last ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "host/file.h"

namespace host {

/// A FileBytes that gives the bytes of another, read ahead in order on a thread of its own, a
/// few blocks at most, copied or lent where they lie; a read elsewhere than where the last one
/// ended goes to the bytes underneath, as every read does once bytes were lent. Reading only:
/// writes fail.
class ReadAheadBytes final : public FileBytes {
 public:
  /// The block each read underneath fills, and how many are read ahead at most.
  static constexpr size_t kBlockSize = 256 * 1024;
  static constexpr size_t kBlocks = 4;
  /// Inputs shorter than this are not worth a thread.
  static constexpr uint64_t kWorthFrom = 2 * kBlockSize;

  /// Reads `under` from its start, ahead of the reads when a thread can be started; `under`
  /// must outlive the reads, and is closed by close().
  explicit ReadAheadBytes(FileBytes& under);
  /// The same over bytes it holds from now on.
  explicit ReadAheadBytes(std::unique_ptr<FileBytes> under);
  ~ReadAheadBytes() override;
  ReadAheadBytes(const ReadAheadBytes&) = delete;
  ReadAheadBytes& operator=(const ReadAheadBytes&) = delete;

  FileKey key() const override { return under_ != nullptr ? under_->key() : FileKey{}; }
  size_t readAt(uint64_t offset, void* buf, size_t n) override;
  /// Lends the bytes of the blocks read ahead where they lie.
  const unsigned char* lend(uint64_t offset, size_t most, size_t& n) override;
  bool writeAt(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return false; }
  uint64_t length() const override { return length_; }
  /// Stops the reading ahead, then closes the bytes underneath.
  bool close() override;

 private:
  enum class End : uint8_t { kNone, kEnd, kFailed };
  struct Block {
    unsigned char* bytes = nullptr;
    uint64_t offset = 0;
    size_t length = 0;
    End end = End::kNone;  // what follows the block's bytes: more, the end, a failed read
  };

  void readAhead();
  size_t take(size_t n, const unsigned char*& at);
  bool frontTaken() const;
  void giveBack();
  void stop();

  std::unique_ptr<FileBytes> held_;
  FileBytes* under_ = nullptr;  // held_ or the caller's; null once closed
  uint64_t length_ = 0;
  std::thread thread_;
  std::mutex mutex_;                      // guards the counts, front_, stopping_ and who waits
  std::mutex underMutex_;                 // one reader of under_ at a time
  std::condition_variable ready_, room_;  // a block was read; blocks were given back
  bool readerWaits_ = false, aheadWaits_ = false;
  Block blocks_[kBlocks];
  size_t front_ = 0;        // the block the next read takes from
  size_t filled_ = 0;       // blocks read ahead from front_ on
  size_t taken_ = 0;        // bytes of the front block already given: the caller's thread's alone
  uint64_t next_ = 0;       // where a read in order goes: likewise
  bool lends_ = false;      // bytes were lent: likewise
  bool lentWhole_ = false;  // the front block's last bytes are lent: likewise
  bool stopping_ = false;
  bool running_ = false;
};

}  // namespace host
