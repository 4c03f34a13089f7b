// Writing behind on a thread: the blocks form a ring that the writes fill in order and the
// thread empties in order. The blocks handed on belong to the thread until it has written
// them; the one after them to the writes.
#include "host/write_behind.h"

#include <algorithm>
#include <cstring>

#include "host/io_threads.h"

namespace host {

WriteBehindBytes::WriteBehindBytes(FileBytes& under, uint64_t direct)
    : under_(&under), length_(under.length()), direct_(direct) {}

WriteBehindBytes::WriteBehindBytes(std::unique_ptr<FileBytes> under) : WriteBehindBytes(*under) {
  held_ = std::move(under);
}

WriteBehindBytes::~WriteBehindBytes() {
  close();
  for (Block& block : blocks_) deleteIoBlock(block.bytes);
}

bool WriteBehindBytes::startThread() {
  for (Block& block : blocks_)
    if (block.bytes == nullptr) block.bytes = newIoBlock(kBlockSize);
  running_ = startIoThread(thread_, [this] { writeBehind(); });
  if (!running_) {
    direct_ = UINT64_MAX;
    return false;
  }
  blocks_[fill_].offset = length_;
  blocks_[fill_].length = 0;
  return true;
}

void WriteBehindBytes::writeBehind() {
  for (;;) {
    size_t slot;
    bool skip;
    {
      std::unique_lock lock(mutex_);
      while (!stopping_ && queued_ == 0) {
        behindWaits_ = true;
        work_.wait(lock);
        behindWaits_ = false;
      }
      if (queued_ == 0) return;
      slot = front_;
      skip = failed_;
    }
    // Nothing is written after a failed write: the file ends where the writes stopped.
    bool written = true;
    if (!skip) {
      std::lock_guard io(underMutex_);
      const Block& block = blocks_[slot];
      written = under_->writeAt(block.offset, block.bytes, block.length);
    }
    bool wake;
    {
      std::lock_guard lock(mutex_);
      if (!written) failed_ = true;
      front_ = (front_ + 1) % kBlocks;
      --queued_;
      wake = writerWaits_;
    }
    if (wake) room_.notify_one();
  }
}

// Hands the block being filled to the thread and takes the next, once the thread is done
// with it. A waiting thread is woken once half the blocks wait, to write them in one go: a
// wake for each block costs the writes a good part of what they save.
void WriteBehindBytes::handOn() {
  {
    std::unique_lock lock(mutex_);
    ++queued_;
    if (behindWaits_ && queued_ == kBlocks / 2) work_.notify_one();
    waitForRoom(lock, kBlocks - 1);
  }
  fill_ = (fill_ + 1) % kBlocks;
  blocks_[fill_].offset = length_;
  blocks_[fill_].length = 0;
}

// Waits until every byte written so far is stored underneath; false when a write failed.
bool WriteBehindBytes::settle() {
  if (!running_) return true;
  if (blocks_[fill_].length > 0) handOn();
  std::unique_lock lock(mutex_);
  if (behindWaits_ && queued_ > 0) work_.notify_one();
  waitForRoom(lock, 0);
  return !failed_;
}

// Waits under `lock` until no more than `most` blocks wait to be written.
void WriteBehindBytes::waitForRoom(std::unique_lock<std::mutex>& lock, size_t most) {
  while (queued_ > most) {
    writerWaits_ = true;
    room_.wait(lock);
    writerWaits_ = false;
  }
}

bool WriteBehindBytes::writeAt(uint64_t offset, const void* data, size_t n) {
  if (under_ == nullptr) return false;
  const bool inOrder = offset == length_;
  if (!running_ && !(inOrder && n > direct_ - std::min(direct_, length_) && startThread())) {
    std::lock_guard io(underMutex_);
    if (!under_->writeAt(offset, data, n)) return false;
    length_ = std::max(length_, offset + n);
    return true;
  }
  if (!inOrder) {
    if (!settle()) return false;
    std::lock_guard io(underMutex_);
    if (!under_->writeAt(offset, data, n)) return false;
    length_ = std::max(length_, offset + n);
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    if (failed_) return false;
  }
  const auto* in = static_cast<const unsigned char*>(data);
  while (n > 0) {
    Block& block = blocks_[fill_];
    size_t take = std::min(n, kBlockSize - block.length);
    std::memcpy(block.bytes + block.length, in, take);
    block.length += take;
    length_ += take;
    in += take;
    n -= take;
    if (block.length == kBlockSize) handOn();
  }
  return true;
}

size_t WriteBehindBytes::readAt(uint64_t offset, void* buf, size_t n) {
  if (under_ == nullptr) return 0;
  if (!settle()) return kReadFailed;
  std::lock_guard io(underMutex_);
  return under_->readAt(offset, buf, n);
}

bool WriteBehindBytes::truncate(uint64_t length) {
  if (under_ == nullptr || !settle()) return false;
  std::lock_guard io(underMutex_);
  if (!under_->truncate(length)) return false;
  length_ = length;
  if (running_) blocks_[fill_].offset = length_;
  return true;
}

bool WriteBehindBytes::reserve(uint64_t offset, uint64_t n) {
  if (under_ == nullptr) return false;
  std::lock_guard io(underMutex_);
  return under_->reserve(offset, n);
}

void WriteBehindBytes::stop() {
  if (!running_) return;
  stopIoThread(thread_, mutex_, work_, stopping_);
  running_ = false;
}

bool WriteBehindBytes::close() {
  bool written = settle();
  stop();
  bool closed = under_ == nullptr || under_->close();
  under_ = nullptr;
  return written && closed;
}

}  // namespace host
