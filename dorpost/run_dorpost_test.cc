// Whole DORPOST runs in memory: the argument, KESTRL.CFG, PKUNZIP, the conversion and the
// reply script's replacement over the memory file system and archivers.
#include "dorpost/run_dorpost.h"

#include "testing/memory_reply_run.h"

namespace {

const kit_testing::ReplyProgram kDorpost = {runDorpost, "DORPOST", "dorpost",
                                            "MYDOOR",   "ZPM",     "-e"};

struct MemoryDoorReplyRun : kit_testing::MemoryReplyRun {
  MemoryDoorReplyRun() : MemoryReplyRun(kDorpost) {}
};

TEST_F(MemoryDoorReplyRun, WritesTheScriptByteForByteAndRemovesWork) {
  expectWholeRuns();
}

TEST_F(MemoryDoorReplyRun, AFailedRunKeepsTheEarlierScript) {
  expectFailuresKeepTheEarlierOutput();
}

TEST_F(MemoryDoorReplyRun, LeavesADriveOnTheDiskAlone) {
  expectTheDiskLeftAlone(9);
}

}  // namespace
