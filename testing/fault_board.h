// The file through which a test and the fault stand-in (testing/full_disk_preload.cc) in
// every process of a run share the counts of calls. Calls are counted per program (the base
// name of the executable): the processes of one program follow one another, so their calls
// come in the same order in every run, while an archiver and the unzip feeding it run side by
// side. The test names the program and the call to fail; the processes count, and the one
// that fails a call names it. Reads are counted apart from the other calls, so that the loops
// of either kind see the same calls in every run.
#pragma once

#include <cstdint>

namespace kit_testing {

struct FaultBoard {
  static constexpr int kPrograms = 12;
  struct Program {
    uint32_t state;  ///< 0 free, 1 being claimed, 2 named
    char name[28];   ///< NUL-terminated base name of the executable
    uint64_t calls;  ///< calls counted so far by all its processes
  };
  /// Which calls are counted, and how the one counted to failAt fails.
  enum Kind : uint32_t {
    kAnyCall = 0,  ///< open, write, sync, rename, unlink and close; the call reports an error
    kReadError,    ///< reads alone; the read fails with EIO
    kShortRead,    ///< reads alone; the read gives fewer bytes than asked for (at least one)
  };
  char failProgram[32];  ///< the program whose call is failed; empty: none is
  uint64_t failAt;       ///< the counted call of that program to fail, from 1
  uint64_t failedCall;   ///< failAt once that call has failed, else 0
  char failed[460];      ///< "program: call path" of the failed call
  uint32_t kind;         ///< a Kind
  Program programs[kPrograms];
};
static_assert(sizeof(FaultBoard::Program) == 40);
static_assert(sizeof(FaultBoard) == 512 + FaultBoard::kPrograms * 40);

}  // namespace kit_testing
