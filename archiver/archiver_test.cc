// The PKZIP and PKUNZIP front ends, run as built, against archives of Info-ZIP zip and
// hand-made ones.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "testing/support.h"
#include "testing/zip_bombs.h"
#include "testing/zip_writer.h"

using namespace kit_testing;
using kit_testing::makeZip;
using kit_testing::ZipEntry;
using Names = std::vector<std::string>;

namespace {

// Member names as Info-ZIP unzip lists them, sorted.
Names zipListing(const std::string& archive) {
  TempDir out;
  // The archive path reaches the shell as $0 and is used inside quotes, so spaces or shell
  // characters in it are not interpreted. The list is written to a directory of its own, away from
  // the directories under test.
  RunResult r = run(out.path, {"sh", "-c", "unzip -Z1 \"$0\" > list", archive});
  EXPECT_EQ(r.status, 0) << r.err;
  Names names;
  std::string text = readFile(out / "list"), line;
  for (char c : text) {
    // A name is kept when its newline is reached, so text after the last newline would be dropped.
    // A newline inside a member name does not split it, because unzip prints that character as ^J.
    if (c == '\n') {
      names.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // Sorting makes the result independent of the order in which the archive stores its members, so
  // callers compare it with sorted lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Reads one member through Info-ZIP unzip -p, which writes the member's bytes alone, so PKZIP's
// output is checked by a program other than PKUNZIP. unzip treats the member argument as a
// pattern, so pass names without wildcard characters.
std::string memberBytes(const std::string& archive, const std::string& member) {
  TempDir out;
  RunResult r = run(out.path, {"sh", "-c", "unzip -p \"$0\" \"$1\" > bytes", archive, member});
  EXPECT_EQ(r.status, 0) << r.err;
  return readFile(out / "bytes");
}

// Uses lstat because stat would follow the link and report its target. A path that does not exist
// gives false, so a caller that needs the file to be there must check that separately.
bool isSymlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Exactly one line on standard error.
void expectOneLine(const RunResult& r) {
  // The emptiness check has to come first: for an empty string find gives npos and size() - 1
  // wraps to the same value, so the comparison below would pass. ASSERT returns from this helper
  // only, and the calling test carries on.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// Each name upsets a different kind of handling: one looks like an option, some are wildcard
// patterns that match their neighbours (a[1]b as a pattern matches a1b), one holds quotes and
// shell substitutions, and one contains a line end.
const Names kAwkwardNames = {
    "CONTROL.DAT", "-x",    "a*b", "a?b", "a[1]b", "a1b", "it's ; $(touch pwned) \"q\" `id`.txt",
    "new\nline",   "sp ace"};

TEST(PkzipTest, MovesRegularVisibleFilesAndPkunzipRestoresThem) {
  TempDir work, store, back;
  for (const std::string& n : kAwkwardNames) writeFile(work / n, "bytes of " + n);
  writeFile(work / ".hidden", "stays");
  makeDirs(work / "sub");
  writeFile(work / "sub/inner", "stays");
  // The link's target is one of the files that get moved, so it dangles after the run. It must
  // still be listed in the directory, neither packed nor deleted.
  ASSERT_EQ(symlink("CONTROL.DAT", (work / "link").c_str()), 0);

  RunResult r = run(work.path, {"PKZIP", "-m", store / "PKT.QWK"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listDir(work.path), (Names{".hidden", "link", "sub"}));
  Names expected = kAwkwardNames, listed;
  // Sorting happens before the line end is rewritten as ^J. The rewritten name keeps its place
  // between the one starting with "it's" and "sp ace", so listed needs no second sort to match
  // zipListing.
  std::sort(expected.begin(), expected.end());
  // unzip lists a control character as '^' and a letter.
  for (std::string n : expected) listed.push_back(n == "new\nline" ? "new^Jline" : n);
  EXPECT_EQ(zipListing(store / "PKT.QWK"), listed);

  r = run(back.path, {"PKUNZIP", "-o", store / "PKT.QWK"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(back.path), expected);
  for (const std::string& n : kAwkwardNames) EXPECT_EQ(readFile(back / n), "bytes of " + n) << n;
  // A file called pwned would appear if either program had passed the member name with $(touch
  // pwned) through a shell.
  EXPECT_FALSE(pathExists(work / "pwned"));
  EXPECT_FALSE(pathExists(back / "pwned"));
}

TEST(PkzipTest, AppendsZipExtensionAndUsesAnArchiveInOtherCase) {
  TempDir work, store;
  writeFile(work / "ONE", "1");
  // DOOR has no extension, so the archive is created as DOOR.ZIP; P.QWK and the like in the other
  // tests keep the extension they have.
  ASSERT_EQ(run(work.path, {"PKZIP", "-m", store / "DOOR"}).status, 0);
  EXPECT_EQ(listDir(store.path), (Names{"DOOR.ZIP"}));

  // With only door.zip on disk, the next run asking for DOOR must find and extend that file.
  // Creating DOOR.ZIP beside it would leave two archives, each with half of the members.
  ASSERT_EQ(run(store.path, {"mv", "DOOR.ZIP", "door.zip"}).status, 0);
  writeFile(work / "TWO", "2");
  RunResult r = run(work.path, {"PKZIP", "-m", store / "DOOR"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(store.path), (Names{"door.zip"}));
  EXPECT_EQ(zipListing(store / "door.zip"), (Names{"ONE", "TWO"}));
}

TEST(PkzipTest, AddingReplacesEntriesOfTheSameNameInAnyCase) {
  TempDir work, store;
  for (const char* n : {"control.dat", "Messages.Dat", "KEEP.TXT"}) writeFile(work / n, "old");
  ASSERT_EQ(run(work.path, {"PKZIP", "-m", store / "P.QWK"}).status, 0);
  // The first run stored control.dat in lower case and, with -m, removed the file. The new file
  // differs in case and must take that entry's place, while KEEP.TXT, no longer in the directory,
  // has to survive from the earlier archive.
  writeFile(work / "CONTROL.DAT", "new control");
  writeFile(work / "Messages.Dat", "new messages");

  RunResult r = run(work.path, {"PKZIP", "-m", store / "P.QWK"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One entry is left for the control file, and it carries the spelling of the file added last.
  EXPECT_EQ(zipListing(store / "P.QWK"), (Names{"CONTROL.DAT", "KEEP.TXT", "Messages.Dat"}));
  EXPECT_EQ(memberBytes(store / "P.QWK", "CONTROL.DAT"), "new control");
  EXPECT_EQ(memberBytes(store / "P.QWK", "Messages.Dat"), "new messages");
  EXPECT_EQ(memberBytes(store / "P.QWK", "KEEP.TXT"), "old");
}

// The archive lies among the files to be moved. Were it taken for one of them, it would be packed
// into itself and then deleted as moved.
TEST(PkzipTest, LeavesAnArchiveInTheCurrentDirectoryOutOfItself) {
  TempDir work;
  writeFile(work / "A.TXT", "a");
  // The word after -m is the archive even when it begins with a hyphen; it must not be read as
  // another option.
  RunResult r = run(work.path, {"PKZIP", "-m", "-NAMED.QWK"});
  ASSERT_EQ(r.status, 0) << r.err;
  writeFile(work / "B.TXT", "b");
  // Here the same archive is named by its directory path and in lower case, so comparing the
  // argument's text with the directory's names would not recognise it.
  r = run(work.path, {"PKZIP", "-m", work / "-named.qwk"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(work.path), (Names{"-NAMED.QWK"}));
  EXPECT_EQ(zipListing(work / "-NAMED.QWK"), (Names{"A.TXT", "B.TXT"}));
}

// Thousands of files, a name with a line end among them, and no Info-ZIP zip run (one on
// the PATH would log it): the archive is the kit's own.
TEST(PkzipTest, ManyFilesWithoutInfoZip) {
  TempDir work, store, fake;
  for (int i = 0; i < 6000; ++i)
    writeFile(work / std::string("MEMBER-WITH-A-LONG-NAME-").append(std::to_string(i)), "x");
  writeFile(work / "new\nline", "by argument");
  writeFile(fake / "zip", "#!/bin/sh\necho run >> \"$0.log\"\nexec /usr/bin/zip \"$@\"\n");
  chmod((fake / "zip").c_str(), 0755);
  RunResult r = run(work.path, {"PKZIP", "-m", store / "PKT.QWK"},
                    {"PATH=" + fake.path + ":" + binDir() + ":/usr/bin:/bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(pathExists(fake / "zip.log"));
  EXPECT_EQ(listDir(work.path), Names{});
  // 6000 numbered files and the one with a line end make 6001. That last name counts once because
  // unzip lists its line end as ^J.
  EXPECT_EQ(zipListing(store / "PKT.QWK").size(), 6001u);
}

TEST(PkzipTest, NothingToMoveCreatesNothing) {
  TempDir work, store;
  writeFile(work / ".hidden", "h");
  makeDirs(work / "dir");
  // A hidden file and a directory are not candidates for moving, so there is nothing to pack. That
  // counts as success, and no empty archive is left behind.
  RunResult r = run(work.path, {"PKZIP", "-m", store / "P.QWK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(store.path), Names{});
}

TEST(PkzipTest, FailuresLeaveTheFilesInPlace) {
  TempDir work, store;
  writeFile(work / "A.TXT", "a");
  writeFile(store / "BAD.QWK", "this is not an archive");
  // The first archive cannot be created because its directory does not exist; the second exists
  // but cannot be read as a zip. Files may be deleted only once they are in a finished archive, so
  // A.TXT stays in both cases.
  for (const std::string& archive : {store / "missing/P.QWK", store / "BAD.QWK"}) {
    RunResult r = run(work.path, {"PKZIP", "-m", archive});
    EXPECT_NE(r.status, 0) << archive;
    expectOneLine(r);
    EXPECT_EQ(listDir(work.path), (Names{"A.TXT"})) << archive;
  }
  EXPECT_EQ(readFile(store / "BAD.QWK"), "this is not an archive");

  // The new archive cannot be written in full: the earlier one and the files stay.
  TempDir first;
  writeFile(first / "OLD.TXT", "old");
  ASSERT_EQ(run(first.path, {"PKZIP", "-m", store / "GOOD.QWK"}).status, 0);
  const std::string good = readFile(store / "GOOD.QWK");
  writeFile(work / "B.TXT", std::string(300000, 'b'));
  // PKZIP is given by its full path because PATH points nowhere, which also rules out help from
  // another zip program. The pattern covers names that begin with .PKZIP-, the scratch the new
  // archive is written to before it replaces the old one.
  RunResult r = run(work.path, {binDir() + "/PKZIP", "-m", store / "GOOD.QWK"},
                    {fullDiskFor("*/.PKZIP-*"), "PATH=/nonexistent"});
  EXPECT_EQ(r.status, 3);
  expectOneLine(r);
  EXPECT_EQ(listDir(work.path), (Names{"A.TXT", "B.TXT"}));
  EXPECT_TRUE(readFile(store / "GOOD.QWK") == good);
  // The exact listing also shows that the failed run left no partial archive or scratch beside
  // GOOD.QWK.
  EXPECT_EQ(listDir(store.path), (Names{"BAD.QWK", "GOOD.QWK"}));
}

// What a killed run left of its scratch in the current directory goes with the next run:
// regular files under the scratch names alone; a link there (to someone's directory) is not
// followed, and stays for the converters' clean-up, which removes it as a link.
TEST(PkzipTest, AKilledRunsScratchGoesAndALinkAtSuchANameIsNotFollowed) {
  TempDir work, store, victim;
  writeFile(victim / "thesis.txt", "chapter one");
  writeFile(work / "A.TXT", "a");
  writeFile(work / ".PKZIP-Ab12Cd", "half an archive");
  // The link has a scratch name but leads to a directory with someone's file in it. Clearing it by
  // following the link would delete thesis.txt.
  ASSERT_EQ(symlink(victim.path.c_str(), (work / ".PKZIP-Zz9Zz9").c_str()), 0);
  RunResult r = run(work.path, {"PKZIP", "-m", store / "P.QWK"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(work.path), (Names{".PKZIP-Zz9Zz9"}));
  EXPECT_EQ(listDir(victim.path), (Names{"thesis.txt"}));
  EXPECT_EQ(zipListing(store / "P.QWK"), (Names{"A.TXT"}));
}

TEST(ArchiverTest, OtherCommandFormsPrintUsage) {
  TempDir work;
  writeFile(work / "A.TXT", "a");
  // Both programs accept one option each, PKZIP -m with an archive and nothing more, PKUNZIP -o
  // with an archive and optional member names. The forms leave out the archive, use another
  // option, add a file name to PKZIP or omit -o.
  const std::vector<Names> forms = {
      {"PKZIP"},   {"PKZIP", "-m"},   {"PKZIP", "-a", "X.ZIP"},   {"PKZIP", "-m", "X.ZIP", "A.TXT"},
      {"PKUNZIP"}, {"PKUNZIP", "-o"}, {"PKUNZIP", "-x", "X.ZIP"}, {"PKUNZIP", "X.ZIP"}};
  for (const Names& argv : forms) {
    RunResult r = run(work.path, argv);
    EXPECT_EQ(r.status, 1) << argv.size();
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the whole message.
    EXPECT_EQ(r.err.rfind("usage: " + argv[0], 0), 0u) << r.err;
    expectOneLine(r);
  }
  // A.TXT is still there and X.ZIP was not created, so the arguments are rejected before any work
  // is done.
  EXPECT_EQ(listDir(work.path), (Names{"A.TXT"}));
}

TEST(PkunzipTest, ExtractsNamedMembersIgnoringCaseAndReplacesFiles) {
  TempDir src, work;
  writeFile(src / "control.dat", "control");
  writeFile(src / "messages.dat", "messages");
  zipFiles(src.path, src / "P.QWK", {"control.dat", "messages.dat"});
  // The file on disk and the member differ in case. Extraction must replace this file's contents
  // and keep its spelling, not put control.dat beside it.
  writeFile(work / "CONTROL.DAT", "stale");

  RunResult r = run(work.path, {"PKUNZIP", "-o", src / "P.QWK", "CONTROL.DAT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(work.path), (Names{"CONTROL.DAT"}));
  EXPECT_EQ(readFile(work / "CONTROL.DAT"), "control");

  // One name that is not in the archive fails the request with status 3, and the message gives
  // that name.
  r = run(work.path, {"PKUNZIP", "-o", src / "P.QWK", "CONTROL.DAT", "NOPE.DAT"});
  EXPECT_EQ(r.status, 3);
  expectOneLine(r);
  EXPECT_NE(r.err.find("NOPE.DAT"), std::string::npos) << r.err;
  EXPECT_EQ(listDir(work.path), (Names{"CONTROL.DAT"}));

  // One member asked for twice, in two spellings, beside another: each found, written once.
  r = run(work.path,
          {"PKUNZIP", "-o", src / "P.QWK", "CONTROL.DAT", "Messages.DAT", "control.dat"});
  ASSERT_EQ(r.status, 0) << r.err;
  // CONTROL.DAT keeps the spelling already on disk, while messages.dat, which had no earlier file,
  // takes the member's spelling and not that of the request.
  EXPECT_EQ(listDir(work.path), (Names{"CONTROL.DAT", "messages.dat"}));
  EXPECT_EQ(readFile(work / "messages.dat"), "messages");
}

TEST(PkunzipTest, MissingOrDamagedArchivesFail) {
  TempDir src, work;
  writeFile(src / "m.txt", std::string(5000, 'm'));
  zipFiles(src.path, src / "good.zip", {"m.txt"});
  std::string good = readFile(src / "good.zip");
  writeFile(src / "text.zip", "not an archive");
  // A zip keeps its directory of members at the end, so the first half alone has none and cannot
  // be opened as an archive.
  writeFile(src / "cut.zip", good.substr(0, good.size() / 2));
  makeDirs(src / "dir.zip");
  // Status 2 stands for an archive that cannot be opened or read as one, whatever the cause.
  // Status 4, used below, is for an archive that was read but whose members could not be
  // extracted.
  for (const char* name : {"missing.zip", "text.zip", "cut.zip", "dir.zip"}) {
    RunResult r = run(work.path, {"PKUNZIP", "-o", src / name});
    EXPECT_EQ(r.status, 2) << name;
    expectOneLine(r);
  }
  // A member whose bytes fail their CRC leaves neither the file nor a scratch file.
  writeFile(src / "crc.zip", makeZip({{"ok.txt", "fine"}, {"bad.txt", "broken", 0100644, true}}));
  RunResult r = run(work.path, {"PKUNZIP", "-o", src / "crc.zip"});
  EXPECT_EQ(r.status, 4);
  expectOneLine(r);
  // ok.txt comes before the damaged member and is kept: a bad member fails the run without undoing
  // the good ones.
  EXPECT_EQ(listDir(work.path), (Names{"ok.txt"}));

  // Encrypted members are refused before anything is written.
  ASSERT_EQ(run(src.path, {"zip", "-q", "-P", "secret", "locked.zip", "m.txt"}).status, 0);
  r = run(work.path, {"PKUNZIP", "-o", src / "locked.zip"});
  EXPECT_EQ(r.status, 4);
  expectOneLine(r);
  EXPECT_EQ(listDir(work.path), (Names{"ok.txt"}));
}

// Members are written under the last part of their name only, with both kinds of slash as
// separators. Followed literally from work, ../x, sub/../../y and the absolute name would all land
// in outer.
TEST(PkunzipTest, WritesNothingOutsideTheCurrentDirectoryAndNoLinks) {
  TempDir outer;
  std::string work = outer / "work", victim = outer / "victim";
  makeDirs(work);
  writeFile(victim, "untouched");
  // A link already waiting under a member's name must be replaced by a regular file. Opening it
  // for writing would overwrite victim instead.
  ASSERT_EQ(symlink(victim.c_str(), (work + "/planted").c_str()), 0);
  std::string absolute = outer / "abs";
  // The modes carry the Unix file type: 0040000 is a directory, 0120000 a symbolic link and
  // 0010000 a fifo. Those three and the name ".." yield no file, yet they do not fail the run.
  writeFile(outer / "evil.zip", makeZip({{"../x", "dotdot"},
                                         {absolute, "absolute"},
                                         {"sub/../../y", "nested"},
                                         {"..", "dots"},
                                         {"dir/", "", 0040755},
                                         {"link", victim, 0120777},
                                         {"fifo", "", 0010644},
                                         {"planted", "replaces the link"},
                                         {"a\\b", "backslash"}}));

  RunResult r = run(work, {"PKUNZIP", "-o", outer / "evil.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(outer.path), (Names{"evil.zip", "victim", "work"}));
  EXPECT_EQ(listDir(work), (Names{"abs", "b", "planted", "x", "y"}));
  // Each file takes its member's DOS time as local time: 2025-06-15 12:00:00.
  struct stat st;
  ASSERT_EQ(stat((work + "/x").c_str(), &st), 0);
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2025);
  EXPECT_EQ(local.tm_mon + 1, 6);
  EXPECT_EQ(local.tm_mday, 15);
  EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 12 * 3600);
  EXPECT_EQ(readFile(work + "/x"), "dotdot");
  EXPECT_EQ(readFile(work + "/abs"), "absolute");
  EXPECT_EQ(readFile(work + "/y"), "nested");
  EXPECT_EQ(readFile(work + "/b"), "backslash");
  EXPECT_FALSE(isSymlink(work + "/planted"));
  EXPECT_EQ(readFile(work + "/planted"), "replaces the link");
  EXPECT_EQ(readFile(victim), "untouched");
}

TEST(PkunzipTest, SkipsSymbolicLinksStoredByInfoZip) {
  TempDir src, work;
  writeFile(src / "target", "target bytes");
  ASSERT_EQ(symlink((src / "target").c_str(), (src / "ln").c_str()), 0);
  // The -y option stores ln as a link; without it zip would store the bytes of target under that
  // name and there would be no link to skip.
  RunResult r = run(src.path, {"zip", "-q", "-y", "links.zip", "ln", "target"});
  ASSERT_EQ(r.status, 0) << r.err;

  r = run(work.path, {"PKUNZIP", "-o", src / "links.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listDir(work.path), (Names{"target"}));
  // Skipping is reported on standard error though the status is 0, so the user learns why ln is
  // absent.
  EXPECT_NE(r.err.find("ln"), std::string::npos);
  // Asked for by name, a link is no file of the archive.
  r = run(work.path, {"PKUNZIP", "-o", src / "links.zip", "LN"});
  EXPECT_EQ(r.status, 3);
}

TEST(PkunzipTest, LongNamesAndNamesDifferingOnlyInCase) {
  TempDir src, work;
  // 255 bytes is the usual limit for one file name on Linux, so the first just fits and the second
  // is one byte over. The limit applies after dir/ is removed, and the longer name is skipped
  // without failing the run.
  std::string longest(255, 'L'), tooLong(256, 'T');
  writeFile(src / "n.zip", makeZip({{"dir/" + longest, "longest"},
                                    {tooLong, "too long"},
                                    {"readme.txt", "first"},
                                    {"README.TXT", "second"}}));
  RunResult r = run(work.path, {"PKUNZIP", "-o", src / "n.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  // readme.txt and README.TXT count as one file: the first member settles the spelling and the
  // last one the contents.
  EXPECT_EQ(listDir(work.path), (Names{longest, "readme.txt"}));
  EXPECT_EQ(readFile(work / longest), "longest");
  EXPECT_EQ(readFile(work / "readme.txt"), "second");
}

TEST(PkunzipTest, ArchiveNameIsNotAPattern) {
  TempDir src, work;
  writeFile(src / "m", "right");
  zipFiles(src.path, src / "p[1].zip", {"m"});
  // The same member gets other bytes for the second archive, p1.zip. Read as a pattern, p[1].zip
  // would match p1.zip and yield "wrong".
  writeFile(src / "m", "wrong");
  zipFiles(src.path, src / "p1.zip", {"m"});
  RunResult r = run(work.path, {"PKUNZIP", "-o", src / "p[1].zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(work / "m"), "right");
}

// A member of a method the module does not read goes to the system's unzip alone, checked
// against its size and CRC; without an unzip it is named with its method and left out.
TEST(PkunzipTest, OtherMethodsGoToTheSystemsUnzipOrAreNamed) {
  TempDir src;
  std::string numbers;
  for (int i = 0; i < 3000; ++i) numbers += std::to_string(i) + "\n";
  writeFile(src / "n.txt", numbers);
  writeFile(src / "plain.txt", "plain");
  ASSERT_EQ(run(src.path, {"zip", "-q", "-Z", "bzip2", "b.zip", "n.txt"}).status, 0);
  // The second call adds a stored member beside the bzip2 one, so the cases can tell a failure of
  // n.txt alone from a failure of the whole archive.
  ASSERT_EQ(run(src.path, {"zip", "-q", "-0", "b.zip", "plain.txt"}).status, 0);
  std::string lying = readFile(src / "b.zip");
  const size_t central = lying.find("PK\1\2");
  ASSERT_NE(central, std::string::npos);
  // The checksum lies 16 bytes into a central directory header, after the signature and six
  // two-byte fields. The first such header belongs to n.txt, added first, and XOR with a nonzero
  // value is certain to change the byte.
  lying[central + 16] = static_cast<char>(lying[central + 16] ^ 0x5A);  // the CRC it states
  writeFile(src / "lying.zip", lying);
  struct Case {
    const char* what;
    const char* archive;
    std::vector<std::string> env;
    int status;
    Names left;
  } cases[] = {
      {"an unzip on PATH", "b.zip", {}, 0, {"n.txt", "plain.txt"}},
      {"no unzip on PATH", "b.zip", {"PATH=" + binDir()}, 4, {"plain.txt"}},
      {"a CRC that lies", "lying.zip", {}, 4, {"plain.txt"}},
  };
  for (const Case& c : cases) {
    TempDir work;
    RunResult r = run(work.path, {"PKUNZIP", "-o", src / c.archive}, c.env);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(listDir(work.path), c.left) << c.what;
    // The stored member must come out in every case, also when n.txt fails before it.
    EXPECT_EQ(readFile(work / "plain.txt"), "plain") << c.what;
    if (c.status == 0) {
      EXPECT_EQ(readFile(work / "n.txt"), numbers) << c.what;
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      expectOneLine(r);
      EXPECT_EQ(r.err.rfind("PKUNZIP: cannot extract n.txt from ", 0), 0u) << r.err;
    }
  }
  TempDir work;
  RunResult r = run(work.path, {"PKUNZIP", "-o", src / "b.zip"}, {"PATH=" + binDir()});
  EXPECT_NE(r.err.find("method 12 (bzip2)"), std::string::npos) << r.err;
}

// The bytes of every regular file in `dir`, and whether a scratch file of ours is among them.
uint64_t bytesIn(const std::string& dir) {
  uint64_t total = 0;
  for (const std::string& n : listDir(dir)) {
    struct stat st;
    // lstat gives the size of the entry itself, so a link does not count its target's bytes. An
    // entry that has vanished since the listing adds nothing.
    if (lstat((dir + "/" + n).c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

bool holdsScratch(const std::string& dir) {
  for (const std::string& n : listDir(dir))
    if (n.rfind(".PKUNZIP-", 0) == 0 || n.rfind(".PKZIP-", 0) == 0) return true;
  return false;
}

TEST(PkunzipBoundsTest, ArchivesOverTheLimitAreRefusedBeforeAnythingIsWritten) {
  TempDir src, work;
  writeFile(src / "bomb.zip", zip_bombs::makeArchive({{"MYDOOR.TXT", "capture"},
                                                      {"ZEROS.BIN", "", uint64_t{1} << 30}}));
  writeFile(src / "two.zip", zip_bombs::makeArchive({{"A.TXT", "a"}, {"Z", "", 2 << 20}}));
  // two.zip has an A.TXT too, ahead of its large member. If extraction began before the sizes were
  // checked, these bytes would have been replaced by "a".
  writeFile(work / "A.TXT", "earlier");
  struct Case {
    const char* what;
    std::string archive;
    std::vector<std::string> env;
    int status;
  } cases[] = {
      {"1 GiB member, default limit", src / "bomb.zip", {}, 4},
      {"2 MiB member, limit 1 MiB", src / "two.zip", {"PKUNZIP_LIMIT_MB=1"}, 4},
      {"a limit that is no number", src / "two.zip", {"PKUNZIP_LIMIT_MB=12x"}, 1},
      {"a negative limit", src / "two.zip", {"PKUNZIP_LIMIT_MB=-5"}, 1},
  };
  for (const Case& c : cases) {
    RunResult r = run(work.path, {"PKUNZIP", "-o", c.archive}, c.env);
    EXPECT_EQ(r.status, c.status) << c.what;
    expectOneLine(r);
    // The message has to name the variable, both when the limit is exceeded and when its value
    // cannot be used, so that the user knows what to change.
    EXPECT_NE(r.err.find("PKUNZIP_LIMIT_MB"), std::string::npos) << r.err;
    EXPECT_EQ(listDir(work.path), (Names{"A.TXT"})) << c.what;
    EXPECT_EQ(readFile(work / "A.TXT"), "earlier") << c.what;
  }
  // Only what is asked for counts; a higher limit lets the archive through.
  RunResult r = run(work.path, {"PKUNZIP", "-o", src / "bomb.zip", "mydoor.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(work / "MYDOOR.TXT"), "capture");
  // The two members need 2097153 bytes together, 2 MiB and one byte, which fits within 3 MiB.
  r = run(work.path, {"PKUNZIP", "-o", src / "two.zip"}, {"PKUNZIP_LIMIT_MB=3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(work / "Z"), std::string(2 << 20, '\0'));
  EXPECT_EQ(readFile(work / "A.TXT"), "a");
}

TEST(PkunzipBoundsTest, MembersThatUnpackToOtherSizesThanDeclaredAreLeftOutAlone) {
  using zip_bombs::Member;
  const Member longer{"LONG.BIN", "", 16 << 20, 1000};  // 16 MiB that says 1000 bytes
  // The opposite lie: 1000 bytes that claim to be 5000, so the data ends before the stated size is
  // reached.
  const Member shorter{"SHORT.BIN", "", 1000, 5000};
  const Member fine{"FINE.TXT", "fine"};
  struct Case {
    const char* what;
    std::vector<Member> members;
    Names left;  // what the failed run leaves: every member but the lying one
  } cases[] = {
      {"alone, longer", {longer}, {}},
      {"alone, shorter", {shorter}, {}},
      {"first, longer", {longer, fine}, {"FINE.TXT"}},
      {"last, longer", {fine, longer}, {"FINE.TXT"}},
      {"first, shorter", {shorter, fine}, {"FINE.TXT"}},
      {"last, shorter", {fine, shorter}, {"FINE.TXT"}},
  };
  for (const Case& c : cases) {
    TempDir src, work;
    writeFile(src / "lying.zip", zip_bombs::makeArchive(c.members));
    RunResult r = run(work.path, {"PKUNZIP", "-o", src / "lying.zip"});
    EXPECT_EQ(r.status, 4) << c.what;
    expectOneLine(r);
    EXPECT_EQ(listDir(work.path), c.left) << c.what;
    // The one honest member has 4 bytes, so this bound catches any large part of the 16 MiB left
    // on disk, under whatever name.
    EXPECT_LT(bytesIn(work.path), 10000u) << c.what;
  }
}

TEST(PkunzipBoundsTest, DamagedMembersAreNamedAndTheOthersStillExtracted) {
  TempDir src;
  // A member that fails its CRC, and one that says more bytes than it holds, which puts
  // the stream out of step for every member behind it.
  const std::vector<ZipEntry> damaged = {
      {"A.TXT", "first"}, {"BULLETIN.TXT", "broken", 0100644, true}, {"C.TXT", "third"}};
  std::vector<kit_testing::RawZipMember> raw;
  for (const char* n : {"A.TXT", "NEWS.TXT", "C.TXT"}) {
    std::string bytes = std::string("bytes of ").append(n);
    raw.push_back({n, bytes, 0, zipCrc32(bytes), static_cast<uint32_t>(bytes.size())});
  }
  // "bytes of NEWS.TXT" is 17 bytes long and now claims to be 22, while its CRC still fits the 17
  // bytes.
  raw[1].size += 5;
  writeFile(src / "crc.zip", makeZip(damaged));
  writeFile(src / "short.zip", kit_testing::makeRawZip(raw));
  for (const char* archive : {"crc.zip", "short.zip"}) {
    TempDir work;
    RunResult r = run(work.path, {"PKUNZIP", "-o", src / archive});
    EXPECT_EQ(r.status, 4) << archive;
    expectOneLine(r);
    EXPECT_NE(r.err.find(archive[0] == 'c' ? "BULLETIN.TXT" : "NEWS.TXT"), std::string::npos);
    // C.TXT lies behind the damaged member in both archives, so finding it with its own bytes
    // shows that extraction got back in step.
    EXPECT_EQ(listDir(work.path), (Names{"A.TXT", "C.TXT"})) << archive;
    EXPECT_EQ(readFile(work / "C.TXT"), archive[0] == 'c' ? "third" : "bytes of C.TXT");
  }

  // Each damaged member costs an unzip run more: beyond ten the archive is refused.
  std::vector<ZipEntry> many;
  // Even numbers are damaged, which makes 12 of the 24 members, two more than the ten that are put
  // up with.
  for (int i = 0; i < 24; ++i)
    many.push_back({std::string("M").append(std::to_string(i)), "m", 0100644, i % 2 == 0});
  writeFile(src / "many.zip", makeZip(many));
  TempDir out;
  RunResult r = run(out.path, {"PKUNZIP", "-o", src / "many.zip"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("more than 10 members are damaged"), std::string::npos) << r.err;
}

// Stored and deflated members never go to the system's unzip.
TEST(PkunzipBoundsTest, ManyMembersComeOutWithoutUnzip) {
  TempDir src, work, fake;
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 8000; ++i) {
    std::string n = std::to_string(i);
    entries.push_back({"dir/M" + n + ".TXT", "member " + n});
  }
  entries.push_back({"dir/", "", 0040755});
  writeFile(src / "many.zip", makeZip(entries));
  // Names already there in another case are replaced, not doubled.
  writeFile(work / "m7.txt", "earlier");
  // This name merely begins like member M7.TXT. It must be neither replaced nor taken for the
  // existing spelling of that member.
  writeFile(work / "M7.TXT.keep", "other");
  writeFile(fake / "unzip", "#!/bin/sh\necho run >> \"$0.log\"\nexec /usr/bin/unzip \"$@\"\n");
  chmod((fake / "unzip").c_str(), 0755);

  RunResult r = run(work.path, {"PKUNZIP", "-o", src / "many.zip"},
                    {"PATH=" + fake.path + ":" + binDir() + ":/usr/bin:/bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(access((fake / "unzip.log").c_str(), F_OK), 0);
  Names names = listDir(work.path);
  // The 8000 members, one of them written over m7.txt, and M7.TXT.keep make 8001; the entry dir/
  // adds nothing.
  EXPECT_EQ(names.size(), 8001u);
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "m7.txt"));
  EXPECT_FALSE(std::binary_search(names.begin(), names.end(), "M7.TXT"));
  EXPECT_EQ(readFile(work / "m7.txt"), "member 7");
  EXPECT_EQ(readFile(work / "M7999.TXT"), "member 7999");
  EXPECT_EQ(readFile(work / "M7.TXT.keep"), "other");
}

TEST(PkunzipBoundsTest, DuplicateNamesLinksAndDirectoriesInTheStream) {
  TempDir src, work;
  // unzip writes the bytes of links and directories too: they must be passed over, never
  // taken for the next member's.
  writeFile(src / "dup.zip", makeZip({{"CONTROL.DAT", "link target", 0120777},
                                      {"dir/", "bytes of a directory", 0040755},
                                      {"control.dat", "first"},
                                      {"sub/CONTROL.DAT", "second"},
                                      {"CONTROL.DAT", "third"},
                                      {"CONTROL.DAT/", "", 0040755},
                                      {"other.txt", "other"}}));
  for (const Names& extra : {Names{}, Names{"CONTROL.DAT"}, Names{"Control.Dat", "OTHER.TXT"}}) {
    TempDir out;
    Names argv = {"PKUNZIP", "-o", src / "dup.zip"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    RunResult r = run(out.path, argv);
    ASSERT_EQ(r.status, 0) << r.err;
    Names names = listDir(out.path);
    EXPECT_EQ(names.front(), "control.dat") << extra.size();
    EXPECT_EQ(readFile(out / "control.dat"), "third") << extra.size();
    // With no names, or with both names, control.dat and other.txt come out; asking for
    // CONTROL.DAT alone gives one file.
    EXPECT_EQ(names.size(), extra.size() == 1 ? 1u : 2u) << extra.size();
    EXPECT_FALSE(isSymlink(out / "control.dat"));
  }
}

// PKZIP's process group killed at moments spread over its run: the archive's directory
// holds nothing or the archive, and the current directory nothing but the files and (at
// most) a scratch directory of PKZIP's.
TEST(PkzipTest, KilledAtAnyMomentLeavesNoScratchBesideTheArchive) {
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < (24 << 20); ++i) {
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every run. The top byte
    // is taken because the low bits of such a generator repeat after short periods; the 24 MiB
    // hardly compress, which keeps PKZIP busy long enough to be interrupted.
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 24));
  }
  for (int delayMs : {5, 40, 120, 300, 600}) {
    TempDir work, store;
    writeFile(work / "NOISE.BIN", noise);
    writeFile(work / "SMALL.TXT", "small");
    Running running = start(work.path, {"PKZIP", "-m", store / ".PKT-1.QWK"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // A negative number signals the whole process group, so helpers started by PKZIP die with it
    // and cannot go on writing.
    kill(-running.pid, SIGKILL);
    finish(running);
    Names inStore = listDir(store.path);
    EXPECT_TRUE(inStore.empty() || inStore == Names{".PKT-1.QWK"}) << delayMs << "ms";
    // The loop does not require the two files to be present, since a late kill may come after
    // PKZIP has begun to remove what it moved.
    for (const std::string& n : listDir(work.path))
      EXPECT_TRUE(n == "NOISE.BIN" || n == "SMALL.TXT" || n.rfind(".PKZIP-", 0) == 0) << n;
  }
  // Run to its end, it leaves no scratch, and the archive has the mode of a new file.
  TempDir work, store;
  writeFile(work / "SMALL.TXT", "small");
  ASSERT_EQ(run(work.path, {"PKZIP", "-m", store / "P.QWK"}).status, 0);
  EXPECT_FALSE(holdsScratch(work.path));
  struct stat st;
  ASSERT_EQ(stat((store / "P.QWK").c_str(), &st), 0);
  // umask can be read only by setting it, so it is put to 0 for a moment and restored at once.
  // With a mask of 022 the expected mode is 0644; an archive that kept a private scratch file's
  // mode would fail here.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
