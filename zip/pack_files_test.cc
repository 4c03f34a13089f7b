/*
 * Packs small sets of members from an in-memory disk and reads the archives back. Work holds the
 * files and can fail a chosen open, listOf() turns members into the list packFiles() takes, and
 * pack() returns the finished archive's bytes. The tests compare these with the source files,
 * their times and order, and across thread counts; others feed in wrong listings, failing opens
 * and writes, and members copied from another archive. Each case builds its own Work, so no count
 * of opens carries over.
 */
#include "zip/pack_files.h"

#include <gtest/gtest.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"
#include "testing/scoped.h"
#include "zip/failure.h"
#include "zip/zip_test_support.h"

namespace {

constexpr int64_t kNoonNs = 1749988800LL * 1000000000;  // 2025-06-15 12:00:00 UTC

// WORK of a memory disk holding `members`, the current directory.
struct Work : kit_testing::MemoryFileSystem {
  // WORK is entered last, so that the bare names in a list open from there.
  explicit Work(const std::vector<zip_testing::Member>& members) {
    for (const auto& m : members) put("WORK/" + m.name, m.data);
    changeDir("WORK");
  }
  // Fails the `failOpenAt`-th openIn from now (1: the next); 0 fails none.
  bool openIn(const char* dosPath, host::FileMode mode, host::InFile& in) override {
    // The count is at least 1 when compared, so a failOpenAt of 0 never matches.
    if (++opens == failOpenAt) return false;
    return MemoryFileSystem::openIn(dosPath, mode, in);
  }
  uint64_t opens = 0, failOpenAt = 0;
};

// Times rise by two seconds a member, the step of DOS time, so that each gets a stamp of its own:
// the third, with i = 2, is four seconds past noon.
std::vector<zip::PackFile> listOf(const std::vector<zip_testing::Member>& members) {
  std::vector<zip::PackFile> list;
  for (size_t i = 0; i < members.size(); ++i)
    list.push_back({members[i].name, members[i].data.size(), kNoonNs + int64_t(i) * 2000000000});
  return list;
}

// The archive packFiles makes of `list` in WORK, at OUT.ZIP beside it.
std::string pack(Work& work, const std::vector<zip::PackFile>& list, unsigned threads = 1) {
  host::OutFile out;
  // The current directory is WORK, so this path and the root path read back below name the same
  // file.
  EXPECT_TRUE(work.create("..\\OUT.ZIP", host::FileMode::Raw, out));
  zip::packFiles(work, list, out, {6, threads});
  EXPECT_TRUE(out.close());
  return work.bytes("/OUT.ZIP");
}

// The sizes reach the different paths of the deflate at 131072 bytes a piece: the noise makes
// three pieces (two full, then 37856 bytes), the text five, EMPTY.NDX the single empty piece. The
// last name holds a space.
std::vector<zip_testing::Member> someFiles() {
  std::string text, noise(300000, '\0');
  for (int i = 0; text.size() < 600000; ++i)
    text += "Line " + std::to_string(i) + " of a letter\r\n";
  // A fixed seed gives the same noise in each run, and in each call within a test.
  std::mt19937 rng(7);
  for (char& c : noise) c = static_cast<char>(rng());
  return {{"CONTROL.DAT", "KESTREL BBS\r\n"},
          {"EMPTY.NDX", ""},
          {"MESSAGES.DAT", text},
          {"NOISE.BIN", noise},
          {"sp ace", "x"}};
}

TEST(PackFiles, MembersInTheCallersOrderWithTheirBytesAndLocalTimes) {
  // EST5 is five hours behind UTC with no summer time, so noon UTC is stored as 07:00.
  kit_testing::ScopedEnv zone("TZ", "EST5");
  ::tzset();
  const auto files = someFiles();
  Work work(files);
  std::vector<zip::PackFile> list = listOf(files);
  // The list now differs from the order in which the files were made; each entry keeps its own
  // time, so NOISE.BIN comes first with its six seconds.
  std::swap(list[0], list[3]);
  const std::string archive = pack(work, list);
  std::string error;
  const auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), list.size()) << error;
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(listed[i].name, list[i].name);
    EXPECT_TRUE(zip_testing::extract(archive, listed[i]) == work.bytes("/WORK/" + list[i].name))
        << list[i].name;
    // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below:
    // 45, 6 and 15 are 2025-06-15.
    EXPECT_EQ(listed[i].dosDate, (45 << 9) | (6 << 5) | 15);
    const int64_t seconds = (list[i].modifiedNs - kNoonNs) / 1000000000;
    // DOS time counts seconds in twos: NOISE.BIN's six seconds are stored as 3, beside hour 7 and
    // minute 0.
    EXPECT_EQ(listed[i].dosTime, (7 << 11) | (seconds / 2)) << list[i].name;
  }
  // The files stay: moving them is the caller's.
  EXPECT_TRUE(work.bytes("/WORK/MESSAGES.DAT") == files[2].data);
  ::tzset();
}

TEST(PackFiles, TheBytesDoNotDependOnTheThreads) {
  const auto files = someFiles();
  Work work(files);
  // One thread deflates on the caller's own thread, which makes it the reference for the runs with
  // workers.
  const std::string one = pack(work, listOf(files), 1);
  std::string error;
  ASSERT_EQ(zip_testing::directory(one, &error).size(), files.size()) << error;
  for (unsigned threads : {2u, 5u}) EXPECT_TRUE(pack(work, listOf(files), threads) == one);
}

TEST(PackFiles, AFileNotAsListedFailsNamingIt) {
  const auto files = someFiles();
  // Each entry is appended to a correct list, so the failure comes at the last file. MESSAGES.DAT
  // and EMPTY.NDX are then listed twice, the second time with a wrong size. HUGE.BIN does not
  // exist either, yet must fail by its size: that check comes before any open.
  struct Case {
    const char* name;
    uint64_t size;
    const char* words;
  } cases[] = {
      {"MESSAGES.DAT", 10, "MESSAGES.DAT changed while it was packed"},
      {"EMPTY.NDX", 1, "EMPTY.NDX changed while it was packed"},
      {"GONE.TXT", 0, "cannot open GONE.TXT"},
      {"HUGE.BIN", 0x100000000, "HUGE.BIN is over 4 GB"},
  };
  for (const Case& c : cases) {
    Work work(files);
    std::vector<zip::PackFile> list = listOf(files);
    list.push_back({c.name, c.size, kNoonNs});
    host::OutFile out;
    ASSERT_TRUE(work.create("..\\OUT.ZIP", host::FileMode::Raw, out));
    try {
      zip::packFiles(work, list, out);
      ADD_FAILURE() << c.name << " packed";
    } catch (const zip::Failure& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
    out.close();
    // Refused before a byte is read, a file over the limit leaves the archive empty.
    if (c.size > 0xFFFFFFFF) {
      EXPECT_EQ(work.bytes("/OUT.ZIP"), "");
    }
  }
}

// However a write or an open fails, packFiles throws, and what it leaves never reads as an
// archive of all the files.
TEST(PackFiles, AFailedWriteOrOpenNeverLooksLikeAWholeArchive) {
  const auto files = someFiles();
  for (bool failOpen : {false, true}) {
    // Fails the first write or open, then the second and so on, until a run gets through because
    // it had fewer than k of them. That run ends the loop.
    for (uint64_t k = 1;; ++k) {
      SCOPED_TRACE((failOpen ? "open " : "write ") + std::to_string(k));
      Work work(files);
      host::OutFile out;
      ASSERT_TRUE(work.create("..\\OUT.ZIP", host::FileMode::Raw, out));
      if (failOpen)
        work.failOpenAt = k;
      else
        work.failWrite(k);
      // Counts from here, so that k = 1 is the first file packFiles() opens.
      work.opens = 0;
      bool packed = true;
      try {
        zip::packFiles(work, listOf(files), out, {6, 2});
        // A failure that shows only at close() counts as a failed packing too.
        packed = out.close();
      } catch (const zip::Failure&) {
        packed = false;
        out.close();
      }
      if (packed) {
        // With five files, the sixth open is the first that never comes, so k must be at least 6
        // here. For writes, at least the first must have failed the packing.
        EXPECT_GT(k, failOpen ? files.size() : 1u);
        break;
      }
      std::string error;
      // A partial archive may list no members or some, but not all five.
      EXPECT_LT(zip_testing::directory(work.bytes("/OUT.ZIP"), &error).size(), files.size());
      // Ends the test if the packing never succeeds, where the loop would otherwise run on.
      ASSERT_LT(k, 100000u);
    }
  }
}

// Members of another archive copied as they stand, beside new ones: unread, not deflated
// again, each extracting to its bytes.
TEST(PackFiles, CopiedMembersKeepTheirBytes) {
  const auto files = someFiles();
  const std::string earlier = zip_testing::writeArchive(files);
  std::string error;
  const auto members = zip_testing::directory(earlier, &error);
  ASSERT_EQ(members.size(), files.size()) << error;
  Work work(std::vector<zip_testing::Member>{{"NEW.TXT", "new"}});
  host::OutFile out;
  ASSERT_TRUE(work.create("..\\OUT.ZIP", host::FileMode::Raw, out));
  kit_testing::MemoryBytes earlierBytes{std::string_view(earlier)};
  host::InFile in;
  in.open(earlierBytes, host::FileMode::Raw);
  zip::ZipWriter writer(out);
  // The 3 is the length of "new"; another size would make addFile() throw.
  zip::addFile(writer, work, {"NEW.TXT", 3, kNoonNs});
  for (const auto& m : members) writer.copy(m, in);
  writer.finish();
  ASSERT_TRUE(out.close());
  const std::string archive = work.bytes("/OUT.ZIP");
  const auto listed = zip_testing::directory(archive, &error);
  ASSERT_EQ(listed.size(), files.size() + 1) << error;
  EXPECT_EQ(zip_testing::extract(archive, listed[0]), "new");
  for (size_t i = 0; i < files.size(); ++i) {
    // NEW.TXT was written first, which shifts each copied member by one.
    const auto& m = listed[i + 1];
    EXPECT_EQ(m.name, files[i].name);
    // The same method and packed size as in the earlier archive show that the member was not
    // packed anew.
    EXPECT_EQ(m.method, members[i].method);
    EXPECT_EQ(m.packedSize, members[i].packedSize);
    EXPECT_TRUE(zip_testing::extract(archive, m) == files[i].data) << m.name;
  }
  // A directory that puts a member past the archive's end is refused, nothing copied.
  zip::ZipMember lying = members[2];
  // A member as long as the whole archive cannot fit behind its own header, so its end lies
  // outside.
  lying.packedSize = earlier.size();
  zip::ZipWriter again(out);
  EXPECT_THROW(again.copy(lying, in), zip::Failure);
}

}  // namespace
