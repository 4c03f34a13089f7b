// The whole runs in memory that BRDPOST and DORPOST share: the argument, KESTRL.CFG, PKUNZIP,
// the conversion and the output's replacement over the memory file system and archivers.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

namespace kit_testing {

/// One reply converter as its whole-run tests see it.
struct ReplyProgram {
  ProgramEntry entry;
  const char* name;        ///< "BRDPOST"
  const char* fixtures;    ///< the fixture directory: "brdpost"
  const char* base;        ///< the packets' base name: "MYBOARD"
  const char* outputExt;   ///< "PCB"
  const char* echoSwitch;  ///< "/E"
};

/// A start directory with KESTRL.CFG, both packets and an earlier output, in memory.
class MemoryReplyRun : public ::testing::Test {
 protected:
  explicit MemoryReplyRun(const ReplyProgram& program)
      : program_(program),
        replyPacket_(std::string("C:\\REPLY\\") + program.base + ".REP"),
        mailPacket_(std::string("C:\\MAIL\\") + program.base + ".QWK"),
        output_(std::string("C:\\REPLY\\") + program.base + "." + program.outputExt) {}

  void SetUp() override {
    files.clear();
    archivers.refuse = false;
    archivers.codec = nullptr;
    archivers.ran.clear();
    files.put(std::string(kStart) + "/KESTRL.CFG",
              readerConfigBytes("JOHN DOE", "C:\\MAIL", "C:\\REPLY", 1));
    files.put(replyPacket_,
              makeZip({{messageFile(), fixture(messageFile())}, {"NOTES.TXT", "not a reply"}}));
    files.put(mailPacket_,
              makeZip({{"CONTROL.DAT", fixture("CONTROL.DAT")}, {"MESSAGES.DAT", "x"}}));
    files.put(output_, kEarlier);
    ASSERT_TRUE(files.changeDir(kStart));
  }

  /// With and without the echo switch: the output byte for byte as the fixtures hold it, the
  /// two unpackings run, WORK gone and both packets still there.
  void expectWholeRuns() {
    for (bool echo : {false, true}) {
      SetUp();
      std::string lower = program_.base;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      ASSERT_EQ(echo ? run({program_.echoSwitch, lower}) : run({lower}), 0);
      const std::string ext = std::string(".") + program_.outputExt;
      EXPECT_EQ(files.bytes(output_), fixture(program_.base + (echo ? "-E" + ext : ext)));
      const std::vector<std::string> commands = {"PKUNZIP -o " + replyPacket_,
                                                 "PKUNZIP -o " + mailPacket_ + " CONTROL.DAT"};
      EXPECT_EQ(archivers.ran, onCommandPath() ? commands : std::vector<std::string>{});
      // What the packets unpacked left with WORK; the packets stay as they were.
      EXPECT_FALSE(files.isDirectory("WORK"));
      EXPECT_EQ(files.currentDir(), kStart);
      EXPECT_NE(files.find(replyPacket_), nullptr);
      EXPECT_NE(files.find(mailPacket_), nullptr);
    }
  }

  /// A drive C: on the disk, as users set one, holding files of the runs' names and a killed
  /// run's scratch beside the output: a run in memory leaves it alone (see
  /// expectTheDiskLeftAlone).
  void expectTheDiskLeftAlone(int noConfig) {
    const std::string base = program_.base, ext = program_.outputExt;
    std::string lower = base;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    kit_testing::expectTheDiskLeftAlone(
        kestDir,
        {"KESTRL.CFG", "KEST/kestrl.cfg", "MAIL/" + base + ".QWK", "REPLY/" + base + ".REP",
         "REPLY/" + base + "." + ext, "REPLY/." + base + "." + ext + ".NEW-stale1",
         "reply/" + lower + ".rep", "WORK/" + base + ".MSG"},
        noConfig, [&] {
          SetUp();
          return std::pair(run({lower}), files.bytes(output_));
        });
  }

  /// Each failure keeps the earlier output and both packets byte for byte, and the files the
  /// packets unpacked leave WORK. The fourth write is the output's: the unpacking writes three.
  void expectFailuresKeepTheEarlierOutput() {
    struct Case {
      const char* what;
      int status;
      void (*arrange)(MemoryReplyRun&);
      const char* reason = nullptr;  // what standard error must say, when something
      bool command = true;           // on the command path
      bool builtin = true;           // on the kit's own archiver
    };
    const Case cases[] = {
        {"no reply packet", 2,
         [](MemoryReplyRun& r) { r.files.removeFile(r.replyPacket_.c_str()); }},
        {"no mail packet", 7, [](MemoryReplyRun& r) { r.files.removeFile(r.mailPacket_.c_str()); }},
        {"PKUNZIP cannot start", 4, [](MemoryReplyRun& r) { r.archivers.refuse = true; }, nullptr,
         true, false},
        {"the message file fails to inflate", 6,
         [](MemoryReplyRun& r) {
           r.files.put(r.replyPacket_, moduleZip({{r.messageFile(), r.fixture(r.messageFile())}}));
           r.archivers.codec = &r.faulty.emplace(1);
         },
         "inflate failed", false, true},
        {"the reply packet is no archive", 6,
         [](MemoryReplyRun& r) { r.files.put(r.replyPacket_, "not an archive"); }},
        {"no CONTROL.DAT in the mail packet", 8,
         [](MemoryReplyRun& r) {
           r.files.put(r.mailPacket_, makeZip({{"X", "y"}}));
         }},
        {"the message file is cut", 6,
         [](MemoryReplyRun& r) {
           r.files.put(r.replyPacket_, makeZip({{r.messageFile(), "cut", 0100644, true}}));
         }},
        {"the output cannot be written", 5, [](MemoryReplyRun& r) { r.files.failWrite(4); }},
        {"the output cannot be synced", 5, [](MemoryReplyRun& r) { r.files.failSync(1); },
         "did not safely replace C:\\REPLY\\"},
    };
    for (const Case& c : cases) {
      if (!(onCommandPath() ? c.command : c.builtin)) continue;
      SCOPED_TRACE(c.what);
      SetUp();
      c.arrange(*this);
      const std::string reply = files.bytes(replyPacket_), mail = files.bytes(mailPacket_);
      const bool replyThere = files.find(replyPacket_) != nullptr;
      ::testing::internal::CaptureStderr();
      int status = run({program_.base});
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, c.status);
      if (c.reason != nullptr) {
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        if (c.status == 5) {
          EXPECT_NE(said.find(std::strerror(EIO)), std::string::npos) << said;
        }
      }
      EXPECT_EQ(files.bytes(output_), kEarlier);
      EXPECT_EQ(files.bytes(replyPacket_), reply);
      EXPECT_EQ(files.bytes(mailPacket_), mail);
      EXPECT_EQ(files.currentDir(), kStart);
      EXPECT_EQ(filesIn(files, "WORK", kStart), std::vector<std::string>{});
      EXPECT_TRUE(files.changeDir("C:\\REPLY"));
      // No scratch output beside the output.
      EXPECT_EQ(files.listFiles().size(), replyThere ? 2u : 1u);
    }
  }

  ScopedEnv kestDir{"KESTDIR", nullptr};
  MemoryFileSystem files;
  FakeArchivers archivers{files};
  std::optional<FaultyCodec> faulty;  // the codec of a run whose inflate or deflate fails

 private:
  static constexpr const char* kStart = "/home/my user";
  static constexpr const char* kEarlier = "the earlier output";

  std::string messageFile() const { return std::string(program_.base) + ".MSG"; }
  std::string fixture(const std::string& name) const {
    return kit_testing::fixture(program_.fixtures, name);
  }
  int run(std::vector<std::string> args) {
    return runInMemory(program_.entry, program_.name, files, archivers, std::move(args));
  }

  const ReplyProgram& program_;
  const std::string replyPacket_, mailPacket_, output_;
};

}  // namespace kit_testing
