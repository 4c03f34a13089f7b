/*
 * Folds the names once into one buffer, sorts slots that refer into it, and answers each lookup
 * with two binary searches. The searches work only because compareFolded orders names exactly as
 * the sort does.
 */
#include "host/case_blind_index.h"

#include <algorithm>

namespace host {
namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// How the folded `key` orders against `name` folded (below, equal, above zero), without
// making the folded form of `name`.
int compareFolded(std::string_view key, std::string_view name) {
  size_t n = std::min(key.size(), name.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, as string_view compares in the sort: as a signed char, 0xC9 would fall below 'a'
    // here but above it there.
    unsigned char a = static_cast<unsigned char>(key[i]);
    unsigned char b = static_cast<unsigned char>(lowerAscii(name[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return key.size() < name.size() ? -1 : key.size() > name.size() ? 1 : 0;
}

}  // namespace

CaseBlindIndex::CaseBlindIndex(std::span<const std::string> names)
    : CaseBlindIndex(names.size(), [&](size_t i) { return std::string_view(names[i]); }) {}

CaseBlindIndex::CaseBlindIndex(size_t count,
                               const std::function<std::string_view(size_t)>& nameAt) {
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += nameAt(i).size();
  folded_.reserve(bytes);
  slots_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string_view name = nameAt(i);
    // The offset is taken before the append: "AB", "c" give {0, 2, 0} and {2, 1, 1}. Offsets,
    // unlike pointers, survive a copy or move of the index.
    slots_.push_back({folded_.size(), name.size(), i});
    for (char c : name) folded_.push_back(lowerAscii(c));
  }
  std::sort(slots_.begin(), slots_.end(), [this](const Slot& a, const Slot& b) {
    int order = keyOf(a).compare(keyOf(b));
    return order != 0 ? order < 0 : a.position < b.position;
  });
}

std::span<const CaseBlindIndex::Slot> CaseBlindIndex::find(std::string_view name) const {
  auto first = std::partition_point(slots_.begin(), slots_.end(), [&](const Slot& s) {
    return compareFolded(keyOf(s), name) < 0;
  });
  // No key from `first` on is below `name`, so equal ones lead; without any, the span is empty. It
  // views slots_, so the index must outlive it.
  auto last = std::partition_point(
      first, slots_.end(), [&](const Slot& s) { return compareFolded(keyOf(s), name) == 0; });
  return {first, last};
}

}  // namespace host
