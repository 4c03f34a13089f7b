// The file through which a test and the fault stand-in (testing/full_disk_preload.cc) in
// every process of a run share one count of calls: the test writes failAt, the processes
// count in calls, and the one that fails a call names it.
#pragma once

#include <cstdint>

namespace kit_testing {

struct FaultBoard {
  uint64_t failAt;      ///< the counted call to fail, from 1; 0 fails none
  uint64_t calls;       ///< calls counted so far, by all processes of the run
  uint64_t failedCall;  ///< failAt once that call has failed, else 0
  char failed[488];     ///< "program: call path" of the failed call
};
static_assert(sizeof(FaultBoard) == 512);

}  // namespace kit_testing
