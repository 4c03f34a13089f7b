/*
 * Runs reads, writes and truncation over a caller's string or a read-only view, with failures on
 * request.
 */
#include "testing/memory_file.h"

#include <algorithm>
#include <cstring>

namespace kit_testing {

size_t MemoryBytes::readAt(uint64_t offset, void* buf, size_t n) {
  std::string_view all = bytes_ != nullptr ? std::string_view(*bytes_) : view_;
  if (offset >= badFrom_) return kReadFailed;
  if (offset >= all.size()) return 0;
  // The least of three limits: with 10 bytes, badFrom_ 8, offset 6 and n 5 it takes 2, and the
  // next read, at 8, fails.
  size_t take = std::min<uint64_t>({n, all.size() - offset, badFrom_ - offset});
  std::memcpy(buf, all.data() + offset, take);
  return take;
}

bool MemoryBytes::writeAt(uint64_t offset, const void* data, size_t n) {
  if (bytes_ == nullptr || (faults_ != nullptr && !faults_->pass())) return false;
  // Past the end the disk leaves a hole, which reads as zeros.
  if (offset + n > bytes_->size()) bytes_->resize(offset + n);
  if (n > 0) std::memcpy(bytes_->data() + offset, data, n);
  return true;
}

bool MemoryBytes::truncate(uint64_t length) {
  if (bytes_ == nullptr) return false;
  if (length < bytes_->size()) bytes_->resize(length);
  return true;
}

}  // namespace kit_testing
