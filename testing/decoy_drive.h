// A drive C: on the disk holding files named as a run's, to show that a run in memory leaves
// the disk alone.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/scoped.h"
#include "testing/support.h"

namespace kit_testing {

/// A temporary directory that DOSDRIVE_C names for the scope, holding a decoy file at each of
/// `paths` (relative, parts joined with '/'), as a user's own drive C: would.
class DecoyDrive {
 public:
  explicit DecoyDrive(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
      std::filesystem::create_directories(std::filesystem::path(dir_.path + "/" + p).parent_path());
      writeFile(dir_.path + "/" + p, "a decoy at " + p);
    }
    before_ = snapshot();
  }

  /// Every entry under the directory, with the bytes of each file.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path)) {
      const std::string name = e.path().string().substr(dir_.path.size());
      entries[name] = e.is_regular_file() ? readFile(e.path().string()) : "(directory)";
    }
    return entries;
  }
  /// What the directory held when it was made.
  const std::map<std::string, std::string>& before() const { return before_; }
  /// The directory's host path.
  const std::string& path() const { return dir_.path; }

 private:
  TempDir dir_;
  ScopedEnv drive_{"DOSDRIVE_C", dir_.path};
  std::map<std::string, std::string> before_;
};

/// A whole run in memory from a fresh start: its status and the bytes of its output.
using FreshRun = std::function<std::pair<int, std::string>()>;

/// Runs `run` with KESTDIR unset and then naming C:\KEST, where no KESTRL.CFG stands in
/// memory (status `noConfig`): each time once with drive C: an empty directory on the disk and
/// once with it holding decoys at `decoys`. The decoys stay byte for byte, what the runs show
/// never names the disk, and the two runs end alike.
inline void expectTheDiskLeftAlone(ScopedEnv& kestDir, const std::vector<std::string>& decoys,
                                   int noConfig, const FreshRun& run) {
  struct Outcome {
    int status;
    std::string output, out, err;
    bool operator==(const Outcome&) const = default;
  };
  auto outcome = [&] {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto [status, output] = run();
    std::string out = testing::internal::GetCapturedStdout();
    return Outcome{status, output, out, testing::internal::GetCapturedStderr()};
  };
  for (const char* dir : {static_cast<const char*>(nullptr), "C:\\KEST"}) {
    SCOPED_TRACE(dir ? dir : "KESTDIR unset");
    kestDir.set(dir);
    Outcome plain, decoyed;
    {
      TempDir empty;
      ScopedEnv drive("DOSDRIVE_C", empty.path);
      plain = outcome();
    }
    {
      DecoyDrive disk(decoys);
      decoyed = outcome();
      EXPECT_EQ(disk.snapshot(), disk.before());
      EXPECT_EQ(decoyed.err.find(disk.path()), std::string::npos) << decoyed.err;
    }
    EXPECT_EQ(decoyed.status, dir ? noConfig : 0) << decoyed.err;
    EXPECT_EQ(decoyed.status, plain.status);
    EXPECT_EQ(decoyed.output, plain.output);
    EXPECT_EQ(decoyed.out, plain.out);
    EXPECT_EQ(decoyed.err, plain.err);
  }
  kestDir.set(nullptr);
}

}  // namespace kit_testing
