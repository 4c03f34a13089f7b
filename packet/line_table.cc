#include "packet/line_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstSlots = 16;

}  // namespace

void LineTable::restartWithNext(size_t n) {
  if (count_ > 0) std::memcpy(slot(0), slot(count_), n + 1);
  lines_[0] = {slot(0), n};
  count_ = 1;
}

void LineTable::grow() {
  size_t made = std::min(size_, std::max<size_t>(2 * made_, kFirstSlots));
  // Cleared once as they are made, so that a fixed copy of a short line's slot reads only
  // bytes that were written.
  std::unique_ptr<char[]> more(new char[made * host::kSlotSize]());
  if (count_ > 0) std::memcpy(more.get(), slots_.get(), count_ * host::kSlotSize);
  slots_ = std::move(more);
  lines_.resize(made);
  for (size_t i = 0; i < count_; ++i) lines_[i] = {slot(i), lines_[i].size()};
  made_ = made;
}
