// Whole BRDPOST runs in memory: the argument, KESTRL.CFG, PKUNZIP, the conversion and the
// reply file's replacement over the memory file system and archivers.
#include "brdpost/run_brdpost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_archivers.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/scoped.h"
#include "testing/support.h"
#include "testing/zip_writer.h"

namespace {

const char kStart[] = "/home/my user";
const char kReplyPacket[] = "C:\\REPLY\\MYBOARD.REP";
const char kMailPacket[] = "C:\\MAIL\\MYBOARD.QWK";
const char kOutput[] = "C:\\REPLY\\MYBOARD.PCB";

std::string fixture(const std::string& name) {
  return kit_testing::fixture("brdpost", name);
}

struct MemoryReplyRun : ::testing::Test {
  kit_testing::ScopedEnv kestDir{"KESTDIR", nullptr};
  kit_testing::MemoryFileSystem files;
  kit_testing::FakeArchivers archivers{files};

  void SetUp() override {
    files.clear();
    files.put(std::string(kStart) + "/KESTRL.CFG",
              kit_testing::readerConfigBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1));
    files.put(kReplyPacket, kit_testing::makeZip({{"MYBOARD.MSG", fixture("MYBOARD.MSG")},
                                                  {"NOTES.TXT", "not a reply"}}));
    files.put(kMailPacket, kit_testing::makeZip(
                               {{"CONTROL.DAT", fixture("CONTROL.DAT")}, {"MESSAGES.DAT", "x"}}));
    files.put(kOutput, "the earlier reply file");
    ASSERT_TRUE(files.changeDir(kStart));
  }
  int run(std::vector<std::string> args) {
    return kit_testing::runInMemory(runBrdpost, "BRDPOST", files, archivers, std::move(args));
  }
};

TEST_F(MemoryReplyRun, WritesTheReplyFileByteForByteAndRemovesWork) {
  for (bool echo : {false, true}) {
    SetUp();
    archivers.ran.clear();
    ASSERT_EQ(echo ? run({"/E", "myboard"}) : run({"myboard"}), 0);
    EXPECT_EQ(files.bytes(kOutput), fixture(echo ? "MYBOARD-E.PCB" : "MYBOARD.PCB"));
    EXPECT_EQ(archivers.ran, (std::vector<std::string>{"PKUNZIP -o C:\\REPLY\\MYBOARD.REP",
                                                       "PKUNZIP -o C:\\MAIL\\MYBOARD.QWK "
                                                       "CONTROL.DAT"}));
    // What the packets unpacked left with WORK; the packets stay as they were.
    EXPECT_FALSE(files.isDirectory("WORK"));
    EXPECT_EQ(files.currentDir(), kStart);
    EXPECT_NE(files.find(kReplyPacket), nullptr);
    EXPECT_NE(files.find(kMailPacket), nullptr);
  }
}

// Each failure keeps the earlier reply file and both packets byte for byte, and the files the
// packets unpacked leave WORK. The fourth write is the reply file's: the unpacking writes
// three.
TEST_F(MemoryReplyRun, AFailedRunKeepsTheEarlierReplyFile) {
  struct Case {
    const char* what;
    int status;
    void (*arrange)(MemoryReplyRun&);
  };
  const Case cases[] = {
      {"no reply packet", 2, [](MemoryReplyRun& r) { r.files.removeFile(kReplyPacket); }},
      {"no mail packet", 7, [](MemoryReplyRun& r) { r.files.removeFile(kMailPacket); }},
      {"PKUNZIP cannot start", 4, [](MemoryReplyRun& r) { r.archivers.refuse = true; }},
      {"the reply packet is no archive", 6,
       [](MemoryReplyRun& r) { r.files.put(kReplyPacket, "not an archive"); }},
      {"no CONTROL.DAT in the mail packet", 8,
       [](MemoryReplyRun& r) {
         r.files.put(kMailPacket, kit_testing::makeZip({{"X", "y"}}));
       }},
      {"the message file is cut", 6,
       [](MemoryReplyRun& r) {
         r.files.put(kReplyPacket, kit_testing::makeZip({{"MYBOARD.MSG", "cut", 0100644, true}}));
       }},
      {"the reply file cannot be written", 5, [](MemoryReplyRun& r) { r.files.failWrite(4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    archivers.refuse = false;
    c.arrange(*this);
    const std::string reply = files.bytes(kReplyPacket), mail = files.bytes(kMailPacket);
    const bool replyThere = files.find(kReplyPacket) != nullptr;
    int status = run({"MYBOARD"});
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(files.bytes(kOutput), "the earlier reply file");
    EXPECT_EQ(files.bytes(kReplyPacket), reply);
    EXPECT_EQ(files.bytes(kMailPacket), mail);
    EXPECT_EQ(files.currentDir(), kStart);
    EXPECT_EQ(kit_testing::filesIn(files, "WORK", kStart), std::vector<std::string>{});
    EXPECT_TRUE(files.changeDir("C:\\REPLY"));
    // No scratch output beside the reply file.
    EXPECT_EQ(files.listFiles().size(), replyThere ? 2u : 1u);
  }
}

}  // namespace
