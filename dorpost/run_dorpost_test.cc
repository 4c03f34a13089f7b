// Whole DORPOST runs in memory: the argument, KESTRL.CFG, PKUNZIP, the conversion and the
// reply script's replacement over the memory file system and archivers.
#include "dorpost/run_dorpost.h"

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
const char kReplyPacket[] = "C:\\REPLY\\MYDOOR.REP";
const char kMailPacket[] = "C:\\MAIL\\MYDOOR.QWK";
const char kOutput[] = "C:\\REPLY\\MYDOOR.ZPM";

std::string fixture(const std::string& name) {
  return kit_testing::fixture("dorpost", name);
}

struct MemoryDoorReplyRun : ::testing::Test {
  kit_testing::ScopedEnv kestDir{"KESTDIR", nullptr};
  kit_testing::MemoryFileSystem files;
  kit_testing::FakeArchivers archivers{files};

  void SetUp() override {
    files.clear();
    files.put(std::string(kStart) + "/KESTRL.CFG",
              kit_testing::readerConfigBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1));
    files.put(kReplyPacket, kit_testing::makeZip({{"MYDOOR.MSG", fixture("MYDOOR.MSG")},
                                                  {"NOTES.TXT", "not a reply"}}));
    files.put(kMailPacket, kit_testing::makeZip(
                               {{"CONTROL.DAT", fixture("CONTROL.DAT")}, {"MESSAGES.DAT", "x"}}));
    files.put(kOutput, "the earlier reply script");
    ASSERT_TRUE(files.changeDir(kStart));
  }
  int run(std::vector<std::string> args) {
    return kit_testing::runInMemory(runDorpost, "DORPOST", files, archivers, std::move(args));
  }
};

TEST_F(MemoryDoorReplyRun, WritesTheScriptByteForByteAndRemovesWork) {
  for (bool echo : {false, true}) {
    SetUp();
    archivers.ran.clear();
    ASSERT_EQ(echo ? run({"-e", "mydoor"}) : run({"mydoor"}), 0);
    EXPECT_EQ(files.bytes(kOutput), fixture(echo ? "MYDOOR-E.ZPM" : "MYDOOR.ZPM"));
    EXPECT_EQ(archivers.ran, (std::vector<std::string>{"PKUNZIP -o C:\\REPLY\\MYDOOR.REP",
                                                       "PKUNZIP -o C:\\MAIL\\MYDOOR.QWK "
                                                       "CONTROL.DAT"}));
    // What the packets unpacked left with WORK; the packets stay as they were.
    EXPECT_FALSE(files.isDirectory("WORK"));
    EXPECT_EQ(files.currentDir(), kStart);
    EXPECT_NE(files.find(kReplyPacket), nullptr);
    EXPECT_NE(files.find(kMailPacket), nullptr);
  }
}

// Each failure keeps the earlier reply script and both packets byte for byte, and the files the
// packets unpacked leave WORK. The fourth write is the reply script's: the unpacking writes
// three.
TEST_F(MemoryDoorReplyRun, AFailedRunKeepsTheEarlierScript) {
  struct Case {
    const char* what;
    int status;
    void (*arrange)(MemoryDoorReplyRun&);
  };
  const Case cases[] = {
      {"no reply packet", 2, [](MemoryDoorReplyRun& r) { r.files.removeFile(kReplyPacket); }},
      {"no mail packet", 7, [](MemoryDoorReplyRun& r) { r.files.removeFile(kMailPacket); }},
      {"PKUNZIP cannot start", 4, [](MemoryDoorReplyRun& r) { r.archivers.refuse = true; }},
      {"the reply packet is no archive", 6,
       [](MemoryDoorReplyRun& r) { r.files.put(kReplyPacket, "not an archive"); }},
      {"no CONTROL.DAT in the mail packet", 8,
       [](MemoryDoorReplyRun& r) {
         r.files.put(kMailPacket, kit_testing::makeZip({{"X", "y"}}));
       }},
      {"the message file is cut", 6,
       [](MemoryDoorReplyRun& r) {
         r.files.put(kReplyPacket, kit_testing::makeZip({{"MYDOOR.MSG", "cut", 0100644, true}}));
       }},
      {"the reply script cannot be written", 5,
       [](MemoryDoorReplyRun& r) { r.files.failWrite(4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    archivers.refuse = false;
    c.arrange(*this);
    const std::string reply = files.bytes(kReplyPacket), mail = files.bytes(kMailPacket);
    const bool replyThere = files.find(kReplyPacket) != nullptr;
    int status = run({"MYDOOR"});
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(files.bytes(kOutput), "the earlier reply script");
    EXPECT_EQ(files.bytes(kReplyPacket), reply);
    EXPECT_EQ(files.bytes(kMailPacket), mail);
    EXPECT_EQ(files.currentDir(), kStart);
    EXPECT_EQ(kit_testing::filesIn(files, "WORK", kStart), std::vector<std::string>{});
    EXPECT_TRUE(files.changeDir("C:\\REPLY"));
    // No scratch output beside the reply script.
    EXPECT_EQ(files.listFiles().size(), replyThere ? 2u : 1u);
  }
}

}  // namespace
