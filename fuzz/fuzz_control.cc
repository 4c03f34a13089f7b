// The reading of CONTROL.DAT's conference list on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "reply/reply_reader.h"
#include "testing/memory_file.h"

namespace {

// The first listed entry bearing each 16-bit number, found by a walk of its own: an entry's
// stamp tells whether this run has set it, so the table need not be cleared between runs.
struct FirstByNumber {
  uint32_t stamp[65536] = {};
  uint16_t first[65536] = {};
  uint32_t run = 0;

  void fill(const ConferenceTable& table) {
    if (++run == 0) {  // stamps of 2^32 runs ago would pass as this run's
      std::memset(stamp, 0, sizeof stamp);
      run = 1;
    }
    for (int i = 0; i < table.listed; ++i) {
      uint16_t number = static_cast<uint16_t>(table.entries[i].number);
      if (stamp[number] == run) continue;
      stamp[number] = run;
      first[number] = static_cast<uint16_t>(i);
    }
  }
  const std::string* lookup(const ConferenceTable& table, int n) const {
    uint16_t number = static_cast<uint16_t>(n);
    return stamp[number] == run ? &table.entries[first[number]].name : nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reused across runs, as a list read into a table that held another must leave nothing of
  // it behind; what the last run left is checked below to be gone.
  static ConferenceTable table;
  static FirstByNumber reference;
  fuzzing::QuietScreen quiet;
  kit_testing::MemoryBytes bytes({reinterpret_cast<const char*>(data), size});
  host::InFile control;
  control.open(bytes, host::FileMode::Text);
  readConferenceList(control, table, quiet.console);
  if (table.listed < 0 || table.listed > 256) fuzzing::finding("listed count out of range");
  for (int n = 0; n < 256; ++n) {
    const std::string& name = table.byPosition(n);
    if (n >= table.listed) {
      if (!name.empty() || !table.entries[n].name.empty() || table.entries[n].number != 0)
        fuzzing::finding("name beyond the listed ones");
      continue;
    }
    // A name is one line of the file: no line end inside.
    if (std::memchr(name.data(), '\n', name.size()) || std::memchr(name.data(), '\r', name.size()))
      fuzzing::finding("line end inside a conference name");
  }
  // The lookup by number against the first listed entry bearing it, in 16 bits, for the numbers
  // of a few entries and some that may be listed or not.
  reference.fill(table);
  int probes[] = {0, 1, 255, 256, -1, 65536, 0, 0, 0, 0};
  for (int i = 0; i < 4 && i < table.listed; ++i) probes[6 + i] = table.entries[i].number;
  for (int n : probes)
    if (table.byNumber(n) != reference.lookup(table, n))
      fuzzing::finding("lookup by number gives another entry");
  return 0;
}
