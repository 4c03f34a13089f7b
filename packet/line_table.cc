#include "packet/line_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstSlots = 16;

}  // namespace

void LineTable::restartWith(std::string_view line) {
  if (line.data() == slot(count_) && count_ > 0) {
    std::memcpy(slot(0), slot(count_), line.size() + 1);
    line = {slot(0), line.size()};
  }
  lines_[0] = line;
  count_ = 1;
  pinned_ = 0;
}

void LineTable::pin() {
  for (size_t i = pinned_; i < count_; ++i) {
    std::string_view line = lines_[i];
    if (line.data() == slot(i)) continue;
    std::memcpy(slot(i), line.data(), line.size());
    slot(i)[line.size()] = '\0';
    lines_[i] = {slot(i), line.size()};
  }
  pinned_ = count_;
}

void LineTable::grow() {
  size_t made = std::min(size_, std::max<size_t>(2 * made_, kFirstSlots));
  // Cleared once as they are made, so that a fixed copy of a short line's slot reads only
  // bytes that were written.
  std::unique_ptr<char[]> more(new char[made * host::kSlotSize]());
  if (count_ > 0) std::memcpy(more.get(), slots_.get(), count_ * host::kSlotSize);
  // The lines in slots move with them; those kept where they lie stay.
  const char* before = slots_.get();
  for (size_t i = 0; i < count_; ++i)
    if (lines_[i].data() == before + i * host::kSlotSize)
      lines_[i] = {more.get() + i * host::kSlotSize, lines_[i].size()};
  slots_ = std::move(more);
  lines_.resize(made);
  made_ = made;
}
