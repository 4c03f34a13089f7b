// Reading ahead on a thread: the blocks form a ring that the thread fills in order and the
// reads empty in order. The front block belongs to the reads while it is counted as filled,
// the next free one to the thread while it reads into it.
#include "host/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "host/io_threads.h"

namespace host {

ReadAheadBytes::ReadAheadBytes(FileBytes& under) : under_(&under), length_(under.length()) {
  for (Block& block : blocks_) block.bytes = newIoBlock(kBlockSize);
  running_ = startIoThread(thread_, [this] { readAhead(); });
}

ReadAheadBytes::ReadAheadBytes(std::unique_ptr<FileBytes> under) : ReadAheadBytes(*under) {
  held_ = std::move(under);
}

ReadAheadBytes::~ReadAheadBytes() {
  close();
  for (Block& block : blocks_) deleteIoBlock(block.bytes);
}

void ReadAheadBytes::readAhead() {
  uint64_t offset = 0;
  for (;;) {
    size_t slot;
    {
      std::unique_lock lock(mutex_);
      while (!stopping_ && filled_ == kBlocks) {
        aheadWaits_ = true;
        room_.wait(lock);
        aheadWaits_ = false;
      }
      if (stopping_) return;
      slot = (front_ + filled_) % kBlocks;
    }
    Block& block = blocks_[slot];
    block.offset = offset;
    block.length = 0;
    block.end = End::kNone;
    {
      std::lock_guard io(underMutex_);
      // A short count is no end: the rest of the block is asked for again.
      while (block.length < kBlockSize) {
        size_t got = under_->readAt(offset + block.length, block.bytes + block.length,
                                    kBlockSize - block.length);
        if (got == 0 || got == kReadFailed) {
          block.end = got == 0 ? End::kEnd : End::kFailed;
          break;
        }
        block.length += got;
      }
    }
    offset += block.length;
    bool wake;
    {
      std::lock_guard lock(mutex_);
      ++filled_;
      wake = readerWaits_;
    }
    if (wake) ready_.notify_one();
    if (block.end != End::kNone) return;
  }
}

// Takes up to `n` bytes in order from the front block, once the thread has read it: sets
// `at` to them and gives their count; 0 or kReadFailed after the last block, for good.
size_t ReadAheadBytes::take(size_t n, const unsigned char*& at) {
  std::unique_lock lock(mutex_);
  while (filled_ == 0) {
    readerWaits_ = true;
    ready_.wait(lock);
    readerWaits_ = false;
  }
  lock.unlock();
  const Block& block = blocks_[front_];
  at = block.bytes + taken_;
  size_t left = block.length - taken_;
  // The last block, given whole: what ended the reading ahead stands here for good.
  if (left == 0) return block.end == End::kFailed ? kReadFailed : 0;
  size_t took = std::min(n, left);
  taken_ += took;
  next_ += took;
  return took;
}

// True when every byte of the front block is taken and more blocks follow it.
bool ReadAheadBytes::frontTaken() const {
  const Block& block = blocks_[front_];
  return taken_ == block.length && block.end == End::kNone;
}

// Gives the front block back to the thread. The thread that waits for room is woken once half
// the blocks are free, to read them in one go: a wake for each block costs the reads a good
// part of what they save.
void ReadAheadBytes::giveBack() {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    front_ = (front_ + 1) % kBlocks;
    --filled_;
    wake = aheadWaits_ && filled_ == kBlocks / 2;
  }
  taken_ = 0;
  if (wake) room_.notify_one();
}

size_t ReadAheadBytes::readAt(uint64_t offset, void* buf, size_t n) {
  if (under_ == nullptr) return 0;
  // Bytes lent stay as they are until the next lend: once a reader takes them, its other
  // reads go underneath.
  if (!running_ || offset != next_ || n == 0 || lends_) {
    std::lock_guard io(underMutex_);
    return under_->readAt(offset, buf, n);
  }
  const unsigned char* at;
  size_t took = take(n, at);
  if (took == 0 || took == kReadFailed) return took;
  std::memcpy(buf, at, took);
  if (frontTaken()) giveBack();
  return took;
}

const unsigned char* ReadAheadBytes::lend(uint64_t offset, size_t most, size_t& n) {
  n = 0;
  if (under_ == nullptr) return nullptr;
  if (lentWhole_) {
    giveBack();
    lentWhole_ = false;
  }
  if (!running_ || offset != next_ || most == 0) return nullptr;
  lends_ = true;
  const unsigned char* at;
  n = take(most, at);
  lentWhole_ = n != 0 && n != kReadFailed && frontTaken();
  return at;
}

void ReadAheadBytes::stop() {
  if (!running_) return;
  stopIoThread(thread_, mutex_, room_, stopping_);
  running_ = false;
}

bool ReadAheadBytes::close() {
  stop();
  bool closed = under_ == nullptr || under_->close();
  under_ = nullptr;
  return closed;
}

}  // namespace host
