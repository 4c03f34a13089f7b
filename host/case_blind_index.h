// Names looked up as sameNameIgnoringCase compares them, in time that grows with the names
// and not with their square: the archive checks match every member against every file.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// A fixed list of names, each found by any spelling of it that differs only in the case of
/// ASCII letters. Built once, then read; two allocations whatever the number of names.
class CaseBlindIndex {
 public:
  /// One name of the list: where it stands in the list given to the constructor.
  struct Slot {
    size_t offset;  // of its folded form in the index's own buffer
    size_t length;
    size_t position;
  };

  /// Indexes `names`; the index keeps no reference to them.
  explicit CaseBlindIndex(std::span<const std::string> names);
  /// Indexes the `count` names that `nameAt` gives for 0 to count - 1 (each read twice, never
  /// kept), for lists whose names lie inside records.
  CaseBlindIndex(size_t count, const std::function<std::string_view(size_t)>& nameAt);

  /// The names of the list equal to `name` ignoring case, in the order of the list (the
  /// first given first); empty when none is.
  std::span<const Slot> find(std::string_view name) const;

 private:
  std::string_view keyOf(const Slot& s) const {
    return std::string_view(folded_).substr(s.offset, s.length);
  }

  std::string folded_;       // every name's folded form, one after another
  std::vector<Slot> slots_;  // sorted by folded form, then position
};

}  // namespace host
