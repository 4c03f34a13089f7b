// The reading of CONTROL.DAT's conference list on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "host/file.h"
#include "reply/reply_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::QuietScreen quiet;
  host::InFile control;
  control.openMemory(data, size, host::FileMode::Text);
  auto table = std::make_unique<ConferenceTable>();
  readConferenceList(control, *table, quiet.console);
  if (table->listed < 0 || table->listed > 256) fuzzing::finding("listed count out of range");
  for (int n = 0; n < 256; ++n) {
    const std::string& name = table->byPosition(n);
    if (n >= table->listed && !name.empty()) fuzzing::finding("name beyond the listed ones");
    // A name is one line of the file: no line end inside.
    if (name.find('\n') != std::string::npos || name.find('\r') != std::string::npos)
      fuzzing::finding("line end inside a conference name");
  }
  // The lookup by number against the first listed entry bearing it, in 16 bits, for the numbers
  // of a few entries and some that may be listed or not: each lookup walks the list.
  int probes[] = {0, 1, 255, 256, -1, 65536, 0, 0, 0, 0};
  for (int i = 0; i < 4 && i < table->listed; ++i) probes[6 + i] = table->entries[i].number;
  for (int n : probes) {
    const std::string* want = nullptr;
    for (int i = 0; i < table->listed && want == nullptr; ++i) {
      if (static_cast<int16_t>(table->entries[i].number) == static_cast<int16_t>(n))
        want = &table->entries[i].name;
    }
    if (table->byNumber(n) != want) fuzzing::finding("lookup by number gives another entry");
  }
  return 0;
}
