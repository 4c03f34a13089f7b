// Whole BRDPOST runs in memory: the argument, KESTRL.CFG, PKUNZIP, the conversion and the
// reply file's replacement over the memory file system and archivers.
#include "brdpost/run_brdpost.h"

#include "testing/memory_reply_run.h"

namespace {

const kit_testing::ReplyProgram kBrdpost = {runBrdpost, "BRDPOST", "brdpost",
                                            "MYBOARD",  "PCB",     "/E"};

struct MemoryBoardReplyRun : kit_testing::MemoryReplyRun {
  MemoryBoardReplyRun() : MemoryReplyRun(kBrdpost) {}
};

TEST_F(MemoryBoardReplyRun, WritesTheReplyFileByteForByteAndRemovesWork) {
  expectWholeRuns();
}

TEST_F(MemoryBoardReplyRun, AFailedRunKeepsTheEarlierReplyFile) {
  expectFailuresKeepTheEarlierOutput();
}

TEST_F(MemoryBoardReplyRun, LeavesADriveOnTheDiskAlone) {
  expectTheDiskLeftAlone(9);
}

}  // namespace
