// Whole BRDPACK runs in memory: the argument, KESTRL.CFG, the conversion, PKZIP and the
// packet's replacement over the memory file system and archivers.
#include "brdpack/run_brdpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/path.h"
#include "testing/decoy_drive.h"
#include "testing/fake_archivers.h"
#include "testing/faulty_codec.h"
#include "testing/memory_file_system.h"
#include "testing/memory_run.h"
#include "testing/scoped.h"

namespace {

const char kStart[] = "/home/my user";
const char kPacket[] = "C:\\MAIL\\MY BOARD.QWK";
const char kCapture[] = "C:\\MAIL\\MY BOARD.CAP";

const std::string kCaptureText =
    "   THE MAIN BOARD      01-15-90\n(Capture of messages)\n\n"
    "Date: 01-15-90 (21:05)              Number: 1234\n"
    "  To: ALL                           Refer#: NONE\n"
    "From: SAM SENDER                      Read: NO\n"
    "Subj: HELLO THERE                   Status: PUBLIC MESSAGE\n"
    "Conf: MAIN BOARD (0)                Read Type: GENERAL (+)\n"
    "\n"
    "Hello.\n"
    "\n";

struct MemoryRun : ::testing::Test {
  kit_testing::ScopedEnv kestDir{"KESTDIR", nullptr};
  kit_testing::ScopedEnv layout{"QWK_LAYOUT", nullptr};
  kit_testing::MemoryFileSystem files;
  kit_testing::FakeArchivers archivers{files};
  std::optional<kit_testing::FaultyCodec> faulty;  // the codec of a run whose deflate fails

  void SetUp() override {
    files.put(std::string(kStart) + "/KESTRL.CFG",
              kit_testing::readerConfigBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 0));
    files.put(kCapture, kCaptureText);
    files.put(kPacket, "the earlier packet");
    ASSERT_TRUE(files.changeDir(kStart));
  }
  int run(std::vector<std::string> args) {
    return kit_testing::runInMemory(runBrdpack, "BRDPACK", files, archivers, std::move(args));
  }
  // The names of the packet's members, unpacked into a directory of their own.
  std::vector<std::string> packetMembers() {
    files.putDirectory("/unpacked");
    EXPECT_TRUE(files.changeDir("/unpacked"));
    kit_testing::unpackAll(files, kPacket);
    std::vector<std::string> names = files.listFiles();
    std::sort(names.begin(), names.end());
    return names;
  }
  // The files of WORK.
  std::vector<std::string> inWork() {
    EXPECT_TRUE(files.changeDir((std::string(kStart) + "/WORK").c_str()));
    std::vector<std::string> names = files.listFiles();
    files.changeDir(kStart);
    return names;
  }
};

TEST_F(MemoryRun, BuildsThePacketAndReplacesTheEarlierOne) {
  // What a killed PKZIP left goes; a file put into WORK goes into the packet.
  files.put("WORK/.PKZIP-abc", "scratch");
  files.put("WORK/NOTE.TXT", "mine");
  ASSERT_EQ(run({"MY BOARD"}), 0);
  EXPECT_EQ(files.currentDir(), kStart);
  if (kit_testing::onCommandPath()) {
    ASSERT_EQ(archivers.ran.size(), 1u);
    EXPECT_EQ(archivers.ran[0].rfind("PKZIP -m C:\\MAIL\\.MY BOARD.QWK.NEW-", 0), 0u)
        << archivers.ran[0];
  } else {
    EXPECT_EQ(archivers.ran, std::vector<std::string>{});
  }
  // The packet files left WORK into the packet, and no scratch packet stays beside it.
  EXPECT_TRUE(inWork().empty());
  EXPECT_EQ(files.find("WORK/.PKZIP-abc"), nullptr);
  EXPECT_TRUE(files.changeDir("C:\\MAIL"));
  std::vector<std::string> mail = files.listFiles();
  std::sort(mail.begin(), mail.end());
  EXPECT_EQ(mail, (std::vector<std::string>{"MY BOARD.CAP", "MY BOARD.QWK"}));
  EXPECT_EQ(files.bytes(kCapture), kCaptureText);
  EXPECT_EQ(packetMembers(),
            (std::vector<std::string>{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT", "NOTE.TXT"}));
  const std::string control = files.bytes("/unpacked/CONTROL.DAT");
  EXPECT_NE(control.find("\r\nJOHN DOE                 \r\n"), std::string::npos) << control;
  EXPECT_NE(control.find("00000,MY BOARD\r\n"), std::string::npos) << control;
}

// Each way a run can fail keeps the earlier packet and the capture byte for byte and leaves
// no scratch packet beside them; one that fails before the conversion leaves WORK empty.
TEST_F(MemoryRun, AFailedRunKeepsTheEarlierPacket) {
  struct Case {
    const char* what;
    int status;
    void (*arrange)(MemoryRun&);
    bool workEmpty;
    bool command = true;  // on the command path
    bool builtin = true;  // on the kit's own archiver
  };
  const Case cases[] = {
      {"no KESTRL.CFG", 9, [](MemoryRun& r) { r.files.removeFile("KESTRL.CFG"); }, true},
      {"no capture", 5, [](MemoryRun& r) { r.files.removeFile(kCapture); }, true},
      {"PKZIP cannot start", 4, [](MemoryRun& r) { r.archivers.refuse = true; }, false, true,
       false},
      {"a deflate fails", 4, [](MemoryRun& r) { r.archivers.codec = &r.faulty.emplace(2); }, false,
       false, true},
      {"the index file cannot be written", 7, [](MemoryRun& r) { r.files.failWrite(1); }, false},
      {"the packet cannot be written", 4, [](MemoryRun& r) { r.files.failWrite(4); }, false},
      {"the packet cannot be synced", 4, [](MemoryRun& r) { r.files.failSync(1); }, false},
      {"WORK is a file", 3, [](MemoryRun& r) { r.files.put("WORK", "mine"); }, true},
  };
  for (const Case& c : cases) {
    if (!(kit_testing::onCommandPath() ? c.command : c.builtin)) continue;
    SCOPED_TRACE(c.what);
    files.clear();
    archivers.ran.clear();
    archivers.refuse = false;
    archivers.codec = nullptr;
    SetUp();
    // A file of the user's in WORK stays there, whatever fails.
    bool work = c.status != 3;
    if (work) files.put("WORK/NOTE.TXT", "mine");
    c.arrange(*this);
    const std::string capture = files.bytes(kCapture);
    EXPECT_EQ(run({"MY BOARD"}), c.status);
    if (work) {
      EXPECT_EQ(files.bytes("WORK/NOTE.TXT"), "mine");
    }
    EXPECT_EQ(files.currentDir(), kStart);
    EXPECT_EQ(files.bytes(kPacket), "the earlier packet");
    EXPECT_EQ(files.bytes(kCapture), capture);
    if (c.workEmpty && files.isDirectory("WORK")) {
      EXPECT_EQ(inWork(), std::vector<std::string>{"NOTE.TXT"});
    }
    EXPECT_TRUE(files.changeDir("C:\\MAIL"));
    EXPECT_LE(files.listFiles().size(), 2u);
    files.changeDir(kStart);
  }
}

// A drive C: on the disk, as users set one, holding files of the run's names: a run in
// memory leaves it alone.
TEST_F(MemoryRun, LeavesADriveOnTheDiskAlone) {
  kit_testing::expectTheDiskLeftAlone(
      kestDir,
      {"KESTRL.CFG", "KEST/kestrl.cfg", "MAIL/MY BOARD.CAP", "MAIL/my board.qwk",
       "MAIL/.MY BOARD.QWK.NEW-stale1", "REPLY/MY BOARD.REP", "WORK/NOTE.TXT"},
      9, [&] {
        files.clear();
        archivers.ran.clear();
        SetUp();
        return std::pair(run({"my board"}), files.bytes(kPacket));
      });
}

TEST_F(MemoryRun, RemovesWorkWhenConfiguredAndMakesNoneWithoutAnArgument) {
  files.put("KESTRL.CFG", kit_testing::readerConfigBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1));
  ASSERT_EQ(run({"MY BOARD"}), 0);
  EXPECT_FALSE(files.isDirectory("WORK"));
  EXPECT_EQ(run({}), 1);
  EXPECT_FALSE(files.isDirectory("WORK"));
  EXPECT_EQ(archivers.ran.size(), kit_testing::onCommandPath() ? 1u : 0u);
}

}  // namespace

namespace {

// The entry that answers to WORK is entered only when it is listed as exactly `WORK`: on a
// disk that ignores letter case the user's `work` answers too, and the run ends before
// touching it. Where case is kept, WORK is made beside it; where the disk keeps no spelling
// at all, every `work` listed counts as the user's, the run's own left from before as well.
TEST(MemoryRunOnDisks, TheStoredSpellingOfWorkDecides) {
  using kit_testing::LetterCase;
  kit_testing::ScopedEnv kestDir{"KESTDIR", nullptr};
  kit_testing::ScopedEnv layout{"QWK_LAYOUT", nullptr};
  const std::string refused = std::string("Your folder ") + kStart + host::hostSeparator() +
                              "%s stands where WORK would go: rename it, or start BRDPACK from "
                              "another directory\n";
  struct Case {
    LetterCase disk;
    const char* folder;  // made and filled before the run
    int status;
    const char* listed;  // how the disk lists the folder that stands in the way
  } cases[] = {
      {LetterCase::kKept, "work", 0, ""},        {LetterCase::kKept, "Work", 0, ""},
      {LetterCase::kKept, "WORK", 0, ""},        {LetterCase::kIgnored, "work", 3, "work"},
      {LetterCase::kIgnored, "Work", 3, "Work"}, {LetterCase::kIgnored, "WORK", 0, ""},
      {LetterCase::kNotStored, "", 0, ""},       {LetterCase::kNotStored, "WORK", 3, "work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " on disk " + std::to_string(static_cast<int>(c.disk)));
    kit_testing::MemoryFileSystem files(c.disk);
    kit_testing::FakeArchivers archivers{files};
    files.put(std::string(kStart) + "/KESTRL.CFG",
              kit_testing::readerConfigBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1));
    files.put(kCapture, kCaptureText);
    files.put(kPacket, "the earlier packet");
    const std::string mine = std::string(kStart) + "/" + c.folder;
    if (*c.folder) files.put(mine + "/letter.txt", "my letter");
    ASSERT_TRUE(files.changeDir(kStart));

    testing::internal::CaptureStdout();
    int status = kit_testing::runInMemory(runBrdpack, "BRDPACK", files, archivers, {"MY BOARD"});
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, c.status) << out;
    const bool real = std::string(c.folder) == "WORK" && status == 0;
    if (*c.folder && !real) {
      EXPECT_EQ(files.bytes(mine + "/letter.txt"), "my letter");
    }
    if (status == 3) {
      char line[256];
      std::snprintf(line, sizeof line, refused.c_str(), c.listed);
      EXPECT_EQ(out, line);
      EXPECT_EQ(files.bytes(kPacket), "the earlier packet");
      EXPECT_TRUE(archivers.ran.empty());
      EXPECT_TRUE(files.isDirectory(mine.c_str()));
      continue;
    }
    // Packed: the capture's messages, and only a letter put into WORK itself.
    files.putDirectory("/unpacked");
    ASSERT_TRUE(files.changeDir("/unpacked"));
    kit_testing::unpackAll(files, kPacket);
    EXPECT_TRUE(files.find("MESSAGES.DAT") != nullptr);
    EXPECT_EQ(files.bytes("letter.txt"), real ? "my letter" : "");
    ASSERT_TRUE(files.changeDir(kStart));
    // WORK removed as configured, the user's folder beside it kept.
    EXPECT_EQ(files.isDirectory("WORK"),
              c.disk == LetterCase::kKept && *c.folder && std::string(c.folder) != "WORK");
  }
}

}  // namespace
