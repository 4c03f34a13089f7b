// Whole DORPACK runs in memory: the argument, KESTRL.CFG, PKUNZIP, the conversion, PKZIP and
// the packet's replacement over the memory file system and archivers.
#include "dorpack/run_dorpack.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/decoy_drive.h"
#include "testing/fake_archivers.h"
#include "testing/faulty_codec.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/module_zip.h"
#include "testing/scoped.h"
#include "testing/support.h"
#include "testing/zip_writer.h"

namespace {

const char kStart[] = "/home/my user";
const char kWork[] = "/home/my user/WORK";
const char kDoorPacket[] = "C:\\MAIL\\MYDOOR.ZIP";
const char kPacket[] = "C:\\MAIL\\MYDOOR.QWK";

std::string fixture(const std::string& name) {
  return kit_testing::fixture("dorpack", name);
}

struct MemoryDoorRun : ::testing::Test {
  kit_testing::ScopedEnv kestDir{"KESTDIR", nullptr};
  kit_testing::ScopedEnv layout{"QWK_LAYOUT", nullptr};
  kit_testing::MemoryFileSystem files;
  kit_testing::FakeArchivers archivers{files};
  std::optional<kit_testing::FaultyCodec> faulty;  // the codec of a run whose codec fails

  void SetUp() override {
    files.clear();
    archivers.ran.clear();
    archivers.refuse = false;
    archivers.codec = nullptr;
    files.put(std::string(kStart) + "/KESTRL.CFG",
              kit_testing::readerConfigBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 0));
    files.put(kDoorPacket, kit_testing::makeZip({{"MYDOOR.TXT", fixture("MYDOOR.TXT")},
                                                 {"NEWS.TXT", fixture("NEWS.TXT")}}));
    files.put(kPacket, "the earlier packet");
    ASSERT_TRUE(files.changeDir(kStart));
  }
  int run(std::vector<std::string> args) {
    return kit_testing::runInMemory(runDorpack, "DORPACK", files, archivers, std::move(args));
  }
};

TEST_F(MemoryDoorRun, BuildsThePacketByteForByte) {
  ASSERT_EQ(run({"mydoor"}), 0);
  EXPECT_EQ(files.currentDir(), kStart);
  if (kit_testing::onCommandPath()) {
    ASSERT_EQ(archivers.ran.size(), 2u);
    EXPECT_EQ(archivers.ran[0], "PKUNZIP -o C:\\MAIL\\MYDOOR.ZIP");
    EXPECT_EQ(archivers.ran[1].rfind("PKZIP -m C:\\MAIL\\.MYDOOR.QWK.NEW-", 0), 0u)
        << archivers.ran[1];
  } else {
    EXPECT_EQ(archivers.ran, std::vector<std::string>{});
  }
  // WORK went into the packet, the door packet stays, and no scratch packet beside them.
  EXPECT_EQ(kit_testing::filesIn(files, kWork, kStart), std::vector<std::string>{});
  EXPECT_EQ(kit_testing::filesIn(files, "C:\\MAIL", kStart),
            (std::vector<std::string>{"MYDOOR.QWK", "MYDOOR.ZIP"}));
  EXPECT_EQ(kit_testing::unpackedMembers(files, kPacket, "/unpacked", kStart),
            (std::vector<std::string>{"000.NDX", "001.NDX", "002.NDX", "CONTROL.DAT",
                                      "MESSAGES.DAT", "NEWS.TXT", "PERSONAL.NDX"}));
  for (const char* name :
       {"000.NDX", "001.NDX", "002.NDX", "CONTROL.DAT", "NEWS.TXT", "PERSONAL.NDX"})
    EXPECT_EQ(files.bytes(std::string("/unpacked/") + name),
              fixture(std::string("expected/") + name))
        << name;
  const std::string dat = files.bytes("/unpacked/MESSAGES.DAT");
  ASSERT_GE(dat.size(), 128u);
  EXPECT_EQ(dat.substr(0, 31), "Mail packet produced by DORPACK");
  EXPECT_EQ(dat.substr(128), fixture("expected/MESSAGES.DAT.tail"));
}

// A drive C: on the disk, as users set one, holding files of the run's names: a run in
// memory leaves it alone.
TEST_F(MemoryDoorRun, LeavesADriveOnTheDiskAlone) {
  kit_testing::expectTheDiskLeftAlone(
      kestDir,
      {"KESTRL.CFG", "KEST/kestrl.cfg", "MAIL/MYDOOR.ZIP", "MAIL/mydoor.qwk",
       "MAIL/.MYDOOR.QWK.NEW-stale1", "WORK/MYDOOR.TXT"},
      9, [&] {
        SetUp();
        return std::pair(run({"mydoor"}), files.bytes(kPacket));
      });
}

// The packet files a failed conversion wrote so far stay in WORK (the next run removes them
// before it writes its own); nothing else does.
bool isPacketFile(const std::string& name) {
  return name == "MESSAGES.DAT" || name == "CONTROL.DAT" || name == "PERSONAL.NDX" ||
         (name.size() == 7 && name.compare(3, 4, ".NDX") == 0 &&
          name.find_first_not_of("0123456789") == 3);
}

// Each way a run can fail keeps the earlier packet and the door packet byte for byte, leaves
// no scratch packet beside them, and leaves in WORK neither the capture text nor what else
// the door packet unpacked.
TEST_F(MemoryDoorRun, AFailedRunKeepsTheEarlierPacketAndLeavesWorkClean) {
  struct Case {
    const char* what;
    int status;
    void (*arrange)(MemoryDoorRun&);
    bool command = true;  // on the command path
    bool builtin = true;  // on the kit's own archiver
  };
  const Case cases[] = {
      {"no KESTRL.CFG", 9, [](MemoryDoorRun& r) { r.files.removeFile("KESTRL.CFG"); }},
      {"no door packet", 2, [](MemoryDoorRun& r) { r.files.removeFile(kDoorPacket); }},
      {"WORK is a file", 3, [](MemoryDoorRun& r) { r.files.put("WORK", "mine"); }},
      {"PKUNZIP cannot start", 4, [](MemoryDoorRun& r) { r.archivers.refuse = true; }, true, false},
      {"the capture text fails to inflate", 5,
       [](MemoryDoorRun& r) {
         r.files.put(kDoorPacket, kit_testing::moduleZip({{"MYDOOR.TXT", fixture("MYDOOR.TXT")}}));
         r.archivers.codec = &r.faulty.emplace(1);
       },
       false, true},
      {"a deflate of the packet fails", 4,
       [](MemoryDoorRun& r) { r.archivers.codec = &r.faulty.emplace(1); }, false, true},
      {"no capture text in the door packet", 5,
       [](MemoryDoorRun& r) {
         r.files.put(kDoorPacket, kit_testing::makeZip({{"NEWS.TXT", fixture("NEWS.TXT")}}));
       }},
      {"the capture text is cut", 5,
       [](MemoryDoorRun& r) {
         r.files.put(kDoorPacket, kit_testing::makeZip({{"MYDOOR.TXT", "cut", 0100644, true}}));
       }},
      {"the capture text cannot be unpacked", 5, [](MemoryDoorRun& r) { r.files.failWrite(1); }},
      // Unpacking writes two files; the index files are written before MESSAGES.DAT's
      // buffer, CONTROL.DAT last.
      {"an index file cannot be written", 7, [](MemoryDoorRun& r) { r.files.failWrite(3); }},
      {"MESSAGES.DAT cannot be written", 6, [](MemoryDoorRun& r) { r.files.failWrite(6); }},
      {"CONTROL.DAT cannot be written", 8, [](MemoryDoorRun& r) { r.files.failWrite(7); }},
      {"the packet cannot be written", 4, [](MemoryDoorRun& r) { r.files.failWrite(8); }},
      {"the packet cannot be synced", 4, [](MemoryDoorRun& r) { r.files.failSync(1); }},
      {"more than 256 mail areas", 10,
       [](MemoryDoorRun& r) {
         std::string capture = "x\r\nDate: 01-15-93\r\nBoard: B\r\n-\r\n";
         for (int n = 0; n <= 256; ++n)
           capture += "** Mail Area: Area " + std::to_string(n) + "\r\n-\r\n";
         r.files.put(kDoorPacket, kit_testing::makeZip({{"MYDOOR.TXT", capture}}));
       }},
  };
  for (const Case& c : cases) {
    if (!(kit_testing::onCommandPath() ? c.command : c.builtin)) continue;
    SCOPED_TRACE(c.what);
    SetUp();
    c.arrange(*this);
    const std::string door = files.bytes(kDoorPacket);
    const bool doorThere = files.find(kDoorPacket) != nullptr;
    EXPECT_EQ(run({"MYDOOR"}), c.status);
    EXPECT_EQ(files.currentDir(), kStart);
    EXPECT_EQ(files.bytes(kPacket), "the earlier packet");
    EXPECT_EQ(files.bytes(kDoorPacket), door);
    for (const std::string& name : kit_testing::filesIn(files, kWork, kStart))
      EXPECT_TRUE(isPacketFile(name)) << name;
    EXPECT_EQ(kit_testing::filesIn(files, "C:\\MAIL", kStart).size(), doorThere ? 2u : 1u);
  }
}

}  // namespace
