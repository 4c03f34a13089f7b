/*
 * Runs unpackArchive on archives built in memory, over a MemoryFileSystem, and compares its report
 * with the files left behind. Most tests go through unpack(), which hands back both; the files
 * include hidden ones, so a scratch file left over shows up as a difference. Damage, refusals, an
 * outside unpacker, failed writes, failed reads and exceptions are brought about on purpose. The
 * last test turns to the limit text and the refusal lines of zip/unpack_lines.h.
 */
#include "zip/unpack_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/memory_file.h"
#include "testing/memory_file_system.h"
#include "testing/zip_bombs.h"
#include "testing/zip_writer.h"
#include "zip/failure.h"
#include "zip/unpack_lines.h"
#include "zip/zip_test_support.h"

namespace {

using Files = std::map<std::string, std::string>;
using kit_testing::MemoryFileSystem;
using kit_testing::ZipEntry;
using Names = std::vector<std::string>;

// Both results of a run that returned. When unpackArchive throws there is no Unpacked, so the
// exception tests read the file system through filesOf instead.
struct Unpacked {
  zip::UnpackReport report;
  Files files;  // every file of the current directory afterwards, hidden ones too
};

// Gathers into a map, so that two directories compare by name and bytes, whatever order visitFiles
// goes in.
Files filesOf(const MemoryFileSystem& fs) {
  Files files;
  fs.visitFiles([&](const std::string& name, const std::string& bytes) { files[name] = bytes; });
  return files;
}

// Unpacks `archive` into the current directory of `fs`.
Unpacked unpack(MemoryFileSystem& fs, const std::string& archive, zip::UnpackOptions options = {},
                kit_testing::MemoryBytes* bytes = nullptr) {
  // A caller passes its own `bytes` when it has to reach the archive's source during the run, to
  // make reads fail; otherwise this local one serves for the call.
  kit_testing::MemoryBytes own{std::string_view(archive)};
  if (bytes == nullptr) bytes = &own;
  host::InFile in;
  in.open(*bytes, host::FileMode::Raw);
  Unpacked u;
  u.report = zip::unpackArchive(fs, in, options);
  u.files = filesOf(fs);
  return u;
}

// Keeps the order of placement, which the map of files cannot show.
Names placedNames(const zip::UnpackReport& r) {
  Names names;
  for (const zip::UnpackedMember& m : r.placed) names.push_back(m.name);
  return names;
}

// `archive` with every member marked encrypted in the central directory.
std::string encrypted(std::string archive) {
  // PK\1\2 opens a member's header in the central directory. The low byte of its flags lies 8
  // bytes in, and bit 0 there means encrypted. The local headers are left as they were.
  for (size_t at = 0; (at = archive.find("PK\1\2", at)) != std::string::npos; at += 4)
    archive[at + 8] = static_cast<char>(archive[at + 8] | 1);
  return archive;
}

TEST(UnpackArchive, MembersComeBackAsWrittenAndTheReportHoldsThem) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "Line " + std::to_string(i) + "\r\n";
  const std::vector<zip_testing::Member> members = {
      {"MESSAGES.DAT", big}, {"CONTROL.DAT", "KESTREL\r\n"}, {"EMPTY.NDX", ""}, {"C:X", "drive"}};
  const std::string archive = zip_testing::writeArchive(members);
  MemoryFileSystem fs;
  fs.put("control.dat", "earlier");  // spelled so already: replaced under that spelling
  fs.put("MINE.TXT", "the user's");
  Unpacked u = unpack(fs, archive);
  ASSERT_TRUE(u.report.whole()) << u.report.problem;
  EXPECT_EQ(placedNames(u.report), (Names{"MESSAGES.DAT", "control.dat", "EMPTY.NDX", "C:X"}));
  EXPECT_EQ(u.files, (Files{{"MESSAGES.DAT", big},
                            {"control.dat", "KESTREL\r\n"},
                            {"EMPTY.NDX", ""},
                            {"C:X", "drive"},
                            {"MINE.TXT", "the user's"}}));
  // "C:X" has to land as a file of that name in the current directory, not as X on a drive C.
  EXPECT_FALSE(fs.isDirectory("C:\\") && fs.find("C:\\X") != nullptr);
  // Entry i of the report answers to members[i] only because the list of names above showed that
  // all four were placed, in archive order.
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(u.report.placed[i].size, members[i].data.size());
    EXPECT_EQ(u.report.placed[i].crc, kit_testing::zipCrc32(members[i].data));
  }

  // Names wanted in any case, by stored or bare name; the rest stays out.
  MemoryFileSystem named;
  // A named array, since UnpackOptions::wanted is a span: it owns no strings, and these must live
  // through the call.
  const std::string wanted[] = {"messages.dat", "Control.Dat"};
  u = unpack(named, archive, {.wanted = wanted});
  ASSERT_TRUE(u.report.whole()) << u.report.problem;
  // No control.dat stands in this directory, so the member keeps its stored spelling and not the
  // one it was asked for by.
  EXPECT_EQ(placedNames(u.report), (Names{"MESSAGES.DAT", "CONTROL.DAT"}));
  EXPECT_EQ(u.files.size(), 2u);
}

// What the unpacking of a hostile or damaged archive places, skips, names as damaged or
// refuses, in a directory that already holds a file of the user's.
TEST(UnpackArchive, HostileAndDamagedArchives) {
  using zip_bombs::Member;
  // Method 12 is neither 0 nor 8 and the table sets no `other`, so BZ.TXT must be reported damaged
  // while OK.TXT, stored after it, is still placed.
  std::vector<kit_testing::RawZipMember> methods = {
      {"BZ.TXT", "not bzip2 at all", 12, 0, 16},
      {"OK.TXT", "ok", 0, kit_testing::zipCrc32("ok"), 2}};
  // One archive and the whole outcome expected of it. A field left out expects nothing of its
  // kind: a row without `damaged` also checks that no damage was reported.
  struct Case {
    const char* what;
    std::string archive;
    Names wanted = {};
    Files placed = {};   // files afterwards, the user's MINE.TXT aside
    Names damaged = {};  // stored names
    Names skipped = {};  // stored names
    zip::UnpackRefusal refusal = zip::UnpackRefusal::kNone;
    std::string refusedName = {};
  } cases[] = {
      {"damaged CRC",
       kit_testing::makeZip({{"A.TXT", "a"}, {"B.TXT", "b", 0100644, true}, {"C.TXT", "c"}}),
       {},
       {{"A.TXT", "a"}, {"C.TXT", "c"}},
       {"B.TXT"}},
      {"sizes lying both ways",
       zip_bombs::makeArchive(
           {{"LONG.BIN", "", 1 << 20, 1000}, {"SHORT.BIN", "", 1000, 5000}, {"FINE.TXT", "fine"}}),
       {},
       {{"FINE.TXT", "fine"}},
       {"LONG.BIN", "SHORT.BIN"}},
      {"traversal to bare names",
       kit_testing::makeZip({{"../A", "a"},
                             {"/tmp/B", "b"},
                             {"C:\\D\\C", "c"},
                             {"sub/../../D", "d"},
                             {"..", "dots"},
                             {"dir/", "", 0040755}}),
       {},
       {{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}},
       {},
       {"..", "dir/"}},
      {"links, devices and hidden names",
       kit_testing::makeZip({{"LINK", "/etc/passwd", 0120777},
                             {"FIFO", "", 0010644},
                             {"DEV", "", 0020644},
                             {".UNPACKED", "a run's own"},
                             {"F.TXT", "f"}}),
       {},
       {{"F.TXT", "f"}},
       {},
       {"LINK", "FIFO", "DEV", ".UNPACKED"}},
      {"one name in several cases: the last, as first spelled",
       kit_testing::makeZip(
           {{"readme.txt", "first"}, {"sub/README.TXT", "second"}, {"Readme.Txt", "third"}}),
       {},
       {{"readme.txt", "third"}}},
      {"a method not read here",
       kit_testing::makeRawZip(methods),
       {},
       {{"OK.TXT", "ok"}},
       {"BZ.TXT"}},
      {"bomb over the limit, refused unread",
       zip_bombs::makeArchive({{"MYDOOR.TXT", "capture"}, {"ZEROS.BIN", "", uint64_t{1} << 30}}),
       {},
       {},
       {},
       {},
       zip::UnpackRefusal::kOverLimit},
      {"only what is wanted counts towards the limit",
       zip_bombs::makeArchive({{"MYDOOR.TXT", "capture"}, {"ZEROS.BIN", "", uint64_t{1} << 30}}),
       {"mydoor.txt"},
       {{"MYDOOR.TXT", "capture"}}},
      {"wanted name missing",
       kit_testing::makeZip({{"A.TXT", "a"}}),
       {"A.TXT", "NOPE.DAT"},
       {},
       {},
       {},
       zip::UnpackRefusal::kMissingName,
       "NOPE.DAT"},
      {"a link asked for by name",
       kit_testing::makeZip({{"LN", "x", 0120777}}),
       {"ln"},
       {},
       {},
       {"LN"},
       zip::UnpackRefusal::kMissingName,
       "ln"},
      {"encrypted",
       encrypted(kit_testing::makeZip({{"S.TXT", "secret"}})),
       {},
       {},
       {},
       {},
       zip::UnpackRefusal::kEncrypted,
       "S.TXT"},
      {"not an archive",
       "PK\3\4 but nothing more",
       {},
       {},
       {},
       {},
       zip::UnpackRefusal::kNotAnArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.put("MINE.TXT", "the user's");
    // 256 MiB is far above what the ordinary rows state and a quarter of the 1 GiB in ZEROS.BIN,
    // so that member alone decides the two limit rows.
    Unpacked u = unpack(fs, c.archive, {.wanted = c.wanted, .limit = 256 << 20});
    EXPECT_EQ(u.report.refusal, c.refusal);
    EXPECT_EQ(u.report.refusedName, c.refusedName);
    // Damaged members and refusals are no failure of the files, which is what `failed` stands for.
    EXPECT_FALSE(u.report.failed) << u.report.problem;
    Files expected = c.placed;
    // Expected in the refused rows too, where it must be the only file: a refusal comes before
    // anything is written.
    expected["MINE.TXT"] = "the user's";
    EXPECT_EQ(u.files, expected);
    Names damaged, skipped;
    for (const zip::DamagedMember& d : u.report.damaged) damaged.push_back(d.name);
    for (const zip::SkippedEntry& s : u.report.skipped) skipped.push_back(s.name);
    EXPECT_EQ(damaged, c.damaged);
    EXPECT_EQ(skipped, c.skipped);
    // The count says more than the files do. Of the three spellings of readme.txt only the last
    // member is extracted, so the report holds one entry, not three that replaced each other.
    EXPECT_EQ(placedNames(u.report).size(), c.placed.size());
    // Skipped members do not count against whole(): the traversal row skips two entries and is
    // whole all the same.
    EXPECT_EQ(u.report.whole(), c.damaged.empty() && c.refusal == zip::UnpackRefusal::kNone);
  }
}

TEST(UnpackArchive, ReportsSayWhy) {
  // Shared by the three runs below, since none of them places a file: their members are damaged,
  // skipped or refused.
  MemoryFileSystem fs;
  Unpacked u =
      unpack(fs, kit_testing::makeZip(
                     {{"B.TXT", "b", 0100644, true}, {"d/", "", 0040755}, {"L", "x", 0120777}}));
  ASSERT_EQ(u.report.damaged.size(), 1u);
  EXPECT_EQ(u.report.damaged[0].problem, "it fails its CRC check");
  // Skipped entries keep the directory's order, "d/" before "L", which fixes the indices below.
  ASSERT_EQ(u.report.skipped.size(), 2u);
  EXPECT_TRUE(u.report.skipped[0].directory);
  EXPECT_STREQ(u.report.skipped[1].reason, "a symbolic link");

  // Method 6 with no other unpacker given: the member is reported as damaged, and the archive is
  // not refused for it.
  std::vector<kit_testing::RawZipMember> imploded = {{"I.TXT", "x", 6, 0, 1}};
  u = unpack(fs, kit_testing::makeRawZip(imploded));
  ASSERT_EQ(u.report.damaged.size(), 1u);
  EXPECT_EQ(u.report.damaged[0].problem,
            "it is packed by method 6 (implode), which is not read here");

  // 3 MiB stated against 1 MiB allowed. The total is reported along with the refusal, because
  // refusalLine works out from it the limit that would do.
  u = unpack(fs, zip_bombs::makeArchive({{"Z", "", 3 << 20}}), {.limit = 1 << 20});
  EXPECT_EQ(u.report.refusal, zip::UnpackRefusal::kOverLimit);
  EXPECT_EQ(u.report.totalBytes, uint64_t{3} << 20);
}

// An unpacker outside the module, as for a method it does not read: its bytes checked as
// the module's own.
struct FakeUnpacker : zip::OtherUnpacker {
  // What read() hands out, whatever the archive holds for the member.
  std::string bytes;
  size_t at = 0;
  // Makes finish() throw even when the bytes given were right.
  bool fails = false;
  // Counted so that tests can tell a member given up, which is stopped once, from a placed one,
  // which is not stopped at all.
  int started = 0, stopped = 0;
  void start(const zip::ZipMember&) override {
    ++started;
    // Rewinds, so that one object can unpack several members.
    at = 0;
  }
  size_t read(unsigned char* into, size_t n) override {
    // Cut to what is left, so the copy stays inside `bytes`; at the end this gives 0.
    n = std::min(n, bytes.size() - at);
    std::memcpy(into, bytes.data() + at, n);
    at += n;
    return n;
  }
  void finish() override {
    // While the output and the archive are in order, a Failure costs only this member and the run
    // goes on. Other exception types leave unpackArchive.
    if (fails) throw zip::Failure("unzip: the member is broken");
  }
  void stop() override { ++stopped; }
};

TEST(UnpackArchive, AnotherUnpackerTakesOtherMethodsChecked) {
  const std::string data(200000, 'q');
  std::vector<kit_testing::RawZipMember> raw = {
      {"BZ.TXT", "bzip2 bytes", 12, kit_testing::zipCrc32(data),
       static_cast<uint32_t>(data.size())},
      {"OK.TXT", "ok", 0, kit_testing::zipCrc32("ok"), 2}};
  const std::string archive = kit_testing::makeRawZip(raw);
  // `gives` is held against a stated size of 200000. One byte more or less misses that size, but
  // data.substr(1) + "r" is 200000 bytes long again and only the CRC tells it apart.
  struct Case {
    const char* what;
    std::string gives;
    bool fails;
    bool placed;
  } cases[] = {
      {"the right bytes", data, false, true},
      {"one byte more", data + "q", false, false},
      {"one byte less", data.substr(1), false, false},
      {"another byte", data.substr(1) + "r", false, false},
      {"the unpacker fails", data, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUnpacker other;
    other.bytes = c.gives;
    other.fails = c.fails;
    MemoryFileSystem fs;
    Unpacked u = unpack(fs, archive, {.other = &other});
    // Once, not twice: OK.TXT has method 0 and goes to the module's own extraction although
    // `other` is set.
    EXPECT_EQ(other.started, 1);
    EXPECT_EQ(u.files.count("BZ.TXT"), c.placed ? 1u : 0u);
    if (c.placed) {
      EXPECT_EQ(u.files["BZ.TXT"], data);
    }
    EXPECT_EQ(u.files["OK.TXT"], "ok");
    // Counts hidden files as well, so a scratch file left by the damaged member would show here.
    EXPECT_EQ(u.files.size(), c.placed ? 2u : 1u);
    EXPECT_EQ(u.report.damaged.size(), c.placed ? 0u : 1u);
    // A member given up is stopped, whether its bytes were wrong or finish() threw; a completed
    // one is not.
    EXPECT_EQ(other.stopped, c.placed ? 0 : 1);
  }
}

TEST(UnpackArchive, ManyDamagedMembersStopTheUnpacking) {
  std::vector<ZipEntry> many;
  // Even numbers are damaged. M0, M2 and so on to M20 make 11, one past kMaxDamaged, so the run
  // stops at M20 with the ten odd members M1 to M19 placed; M21 to M23 are not reached.
  for (int i = 0; i < 24; ++i) many.push_back({"M" + std::to_string(i), "m", 0100644, i % 2 == 0});
  MemoryFileSystem fs;
  Unpacked u = unpack(fs, kit_testing::makeZip(many));
  EXPECT_TRUE(u.report.tooManyDamaged);
  EXPECT_EQ(u.report.damaged.size(), zip::kMaxDamaged + 1);
  EXPECT_EQ(u.report.placed.size(), zip::kMaxDamaged);
  EXPECT_EQ(u.files.size(), zip::kMaxDamaged);
}

// Whatever write fails (a full disk), no file stands at a member's name unless the report
// names it placed, with the bytes it says; no scratch file stays; the user's file stays.
TEST(UnpackArchive, AFailedWriteLeavesNoMemberNamedWhole) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "Line " + std::to_string(i) + "\r\n";
  // C.TXT is A.TXT's text without its first 7 bytes, so contents placed under the wrong name would
  // be noticed. MINE.TXT replaces a file that is already there.
  const std::vector<zip_testing::Member> members = {
      {"A.TXT", text}, {"B.TXT", "b"}, {"C.TXT", text.substr(7)}, {"MINE.TXT", "theirs"}};
  const std::string archive = zip_testing::writeArchive(members);
  bool reachedWhole = false;
  int faults = 0;
  // The failing write moves one further with each run, until a run gets through without meeting
  // it. By then the failure has struck at every stage of the unpacking that writes.
  for (uint64_t k = 1; !reachedWhole; ++k) {
    SCOPED_TRACE(k);
    MemoryFileSystem fs;
    fs.put("MINE.TXT", "earlier");
    fs.failWrite(k);
    Unpacked u = unpack(fs, archive);
    reachedWhole = !u.report.failed;
    faults += !reachedWhole;
    if (!reachedWhole) {
      EXPECT_NE(u.report.problem.find("cannot"), std::string::npos);
    }
    // The user's bytes are expected until the report names the archive's MINE.TXT as placed; the
    // loop below then puts "theirs" in their stead.
    Files expected = {{"MINE.TXT", "earlier"}};
    for (const zip::UnpackedMember& p : u.report.placed) {
      for (const zip_testing::Member& m : members)
        if (m.name == p.name) expected[p.name] = m.data;
    }
    EXPECT_EQ(u.files, expected);
    // The loop has no bound of its own, so this ends the test if no run ever gets through.
    ASSERT_LT(k, 1000u);
  }
  // Without this the test would pass even if no write had been made to fail.
  EXPECT_GT(faults, 3);
}

TEST(UnpackArchive, AFailedReadOfTheArchiveStopsIt) {
  const std::string archive =
      zip_testing::writeArchive({{"A.TXT", std::string(1000, 'a')}, {"B.TXT", "bbbb"}});
  // Held here and not inside unpack(), so that the callback can make its reads fail after the run
  // has begun.
  kit_testing::MemoryBytes bytes{std::string_view(archive)};
  zip::UnpackOptions options;
  // Once the directory is read: a bad sector inside the first member's bytes.
  options.beforeMember = [&] { bytes.failReadsFrom(40); };
  MemoryFileSystem fs;
  Unpacked u = unpack(fs, archive, options, &bytes);
  EXPECT_TRUE(u.report.failed);
  EXPECT_NE(u.report.problem.find("cannot read the archive"), std::string::npos);
  // A.TXT is not blamed for a failed read: unpackOne asks archive_.failed() before it counts a
  // member as damaged, and stops there, so B.TXT is not tried.
  EXPECT_TRUE(u.report.damaged.empty());
  EXPECT_TRUE(u.files.empty());
}

// An interrupt comes as an exception, between members or from the other unpacker's wait.
TEST(UnpackArchive, AnExceptionStopsItAndRemovesTheScratch) {
  // A.TXT is placed, BZ.TXT goes to `other` and throws there, and C.TXT is not reached.
  std::vector<kit_testing::RawZipMember> raw = {{"A.TXT", "a", 0, kit_testing::zipCrc32("a"), 1},
                                                {"BZ.TXT", "bzip2 bytes", 12, 0, 100},
                                                {"C.TXT", "c", 0, kit_testing::zipCrc32("c"), 1}};
  const std::string archive = kit_testing::makeRawZip(raw);
  // Throws a plain runtime_error. unpackOne catches only Failure, so this passes through it, and
  // the destructor of Scratch is what removes the unfinished file.
  struct Interrupted : FakeUnpacker {
    size_t read(unsigned char*, size_t) override { throw std::runtime_error("interrupted"); }
  } other;
  MemoryFileSystem fs;
  EXPECT_THROW(unpack(fs, archive, {.other = &other}), std::runtime_error);
  EXPECT_EQ(filesOf(fs), (Files{{"A.TXT", "a"}}));
  // The unpacker has to be stopped on the way out for a foreign exception too, not just for a
  // Failure.
  EXPECT_EQ(other.stopped, 1);

  int calls = 0;
  zip::UnpackOptions options;
  options.beforeMember = [&] {
    if (++calls == 3) throw std::runtime_error("interrupted");
  };
  MemoryFileSystem between;
  EXPECT_THROW(unpack(between, archive, options), std::runtime_error);
  EXPECT_EQ(filesOf(between).count("C.TXT"), 0u);
  // The third call comes before C.TXT. By then A.TXT is placed, while BZ.TXT, with no other
  // unpacker in these options, was only damaged; that leaves one file.
  EXPECT_EQ(filesOf(between).size(), 1u);
}

}  // namespace

TEST(UnpackLines, TheLimitAndWhatARefusalSays) {
  // Texts count MiB, so "3" gives 3 << 20 bytes. "0" is a real limit of no bytes and does not fall
  // back to the default, as an empty text does.
  struct Limit {
    const char* text;
    bool ok;
    uint64_t bytes;
  } limits[] = {{nullptr, true, 256 << 20},
                {"", true, 256 << 20},
                {"3", true, 3 << 20},
                {"0", true, 0},
                {"12x", false, 0},
                {"-5", false, 0},
                {"99999999999999999999", false, 0}};
  for (const Limit& l : limits) {
    // A value no row expects, so an unpackLimit that leaves it unwritten is noticed.
    uint64_t bytes = 1;
    std::string problem;
    EXPECT_EQ(zip::unpackLimit(l.text, bytes, problem), l.ok) << (l.text ? l.text : "(null)");
    if (l.ok) {
      EXPECT_EQ(bytes, l.bytes);
    } else {
      // rfind from position 0 can match only at the start, which makes this a test of the prefix;
      // the text the user gave follows it.
      EXPECT_EQ(problem.rfind("PKUNZIP_LIMIT_MB must be a whole number of MiB", 0), 0u) << problem;
    }
  }
  zip::UnpackReport r;
  r.refusal = zip::UnpackRefusal::kOverLimit;
  r.totalBytes = (uint64_t{3} << 20) + 1;  // a byte past 3 MiB needs 4
  EXPECT_EQ(zip::refusalLine(r, "A.ZIP", 1 << 20),
            "A.ZIP: refused, it would unpack to 3145729 bytes, more than the limit of 1 MiB; "
            "PKUNZIP_LIMIT_MB=4 would let it unpack");
  // The saturated total is no real size, so this line must not suggest a value that would let the
  // archive through.
  r.totalBytes = UINT64_MAX;
  EXPECT_EQ(zip::refusalLine(r, "A.ZIP", 1 << 20),
            "A.ZIP: refused, it declares more bytes than any limit allows (PKUNZIP_LIMIT_MB is 1 "
            "MiB)");
  r.refusal = zip::UnpackRefusal::kMissingName;
  // An escape byte in a name must reach the user as the four characters \x1B, not as the byte
  // itself.
  r.refusedName = "NOPE\x1b.DAT";
  EXPECT_EQ(zip::refusalLine(r, "A.ZIP", 0), "NOPE\\x1B.DAT: no such file in A.ZIP");
}
