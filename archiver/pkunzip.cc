// PKUNZIP -o ARCHIVE [NAME ...]: extracts the members of a zip archive, or the members
// named, into the current directory, over Info-ZIP unzip.
//
// unzip never writes a file itself here: it restores links and stored paths, and neither
// may reach past the current directory. One unzip run writes the bytes of every member
// asked for, in the order of the central directory, into one stream; the stream is cut by
// the sizes the directory declares, each piece is checked against its member's size and
// CRC in a fresh file of ours, and that file is renamed over the bare name, so that a link
// already standing there is replaced, never followed. What the archive declares is checked
// against a limit before anything is written, and no more than it declares is ever written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "archiver/failure.h"
#include "archiver/piece_extraction.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"
#include "zip/crc32.h"
#include "zip/unzip_plan.h"
#include "zip/zip_directory.h"

using namespace archiver;
using namespace zip;

namespace {

constexpr int kUsageStatus = 1;
constexpr int kArchiveStatus = 2;
constexpr int kMissingStatus = 3;
constexpr int kExtractStatus = 4;
constexpr const char* kLimitVariable = "PKUNZIP_LIMIT_MB";
// Door and mail packets are tens of MB of text; a bomb is gigabytes.
constexpr uint64_t kDefaultLimitMiB = 256;
// Members this large get their disk space reserved ahead, which makes the kernel's writing
// of a new file cheaper.
constexpr uint64_t kReserveFrom = 1 << 20;

unsigned char buffer[256 * 1024];

// The member name with control characters shown as '?', and cut when very long, to keep
// a message on one line.
std::string printable(const std::string& name) {
  constexpr size_t kShown = 100;
  std::string s = name.size() > kShown ? name.substr(0, kShown) + "..." : name;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return s;
}

uint64_t limitBytes() {
  const char* text = std::getenv(kLimitVariable);
  if (!text || !*text) return kDefaultLimitMiB << 20;
  char* end = nullptr;
  errno = 0;
  unsigned long long mib = std::strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || mib > (UINT64_MAX >> 20))
    fail(kUsageStatus, "%s must be a whole number of MiB, not \"%s\"", kLimitVariable,
         printable(text).c_str());
  return static_cast<uint64_t>(mib) << 20;
}

// The refusal names the limit and the value of the variable that would let the archive
// unpack, so that a user who trusts the archive knows what to set.
[[noreturn]] void refuseOverLimit(const std::string& archive, uint64_t total, uint64_t limit) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (total == UINT64_MAX)
    fail(kExtractStatus,
         "%s: refused, it declares more bytes than any limit allows (%s is %" PRIu64 " MiB)",
         archive.c_str(), kLimitVariable, limit >> 20);
  fail(kExtractStatus,
       "%s: refused, it would unpack to %" PRIu64 " bytes, more than the limit of %" PRIu64
       " MiB; %s=%" PRIu64 " would let it unpack",
       archive.c_str(), total, limit >> 20, kLimitVariable, total / kMiB + (total % kMiB != 0));
}

// unzip also reads the archive's own name as a pattern, with no escape; the descriptor we
// opened, named through /dev/fd, says exactly which file is meant.
std::string unzipArchiveName(int fd, const std::string& path) {
  std::string viaFd = "/dev/fd/" + std::to_string(fd);
  if (access(viaFd.c_str(), R_OK) == 0) return viaFd;
  if (bareName(path).find_first_of("*?[") != std::string_view::npos)
    fail(kArchiveStatus, "%s: cannot pass this name to unzip", path.c_str());
  return path[0] == '-' ? "./" + path : path;
}

// The member's DOS time as local time. Members of one archive mostly share a few times,
// and each conversion makes the C library look at the time zone file again.
std::time_t localTimeOf(uint16_t dosDate, uint16_t dosTime) {
  static uint32_t lastStamp = 0;
  static std::time_t lastWhen = -1;
  uint32_t stamp = static_cast<uint32_t>(dosDate) << 16 | dosTime;
  if (stamp == lastStamp) return lastWhen;
  std::tm t{};
  t.tm_year = 80 + (dosDate >> 9);
  t.tm_mon = ((dosDate >> 5) & 15) - 1;
  t.tm_mday = dosDate & 31;
  t.tm_hour = dosTime >> 11;
  t.tm_min = (dosTime >> 5) & 63;
  t.tm_sec = (dosTime & 31) * 2;
  t.tm_isdst = -1;
  lastStamp = stamp;
  lastWhen = std::mktime(&t);
  return lastWhen;
}

void setModificationTime(int fd, const ZipMember& m) {
  if (m.dosDate == 0) return;
  std::time_t when = localTimeOf(m.dosDate, m.dosTime);
  if (when == static_cast<std::time_t>(-1)) return;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(fd, times);
}

// A file of ours that takes a member's name only once its bytes are checked. Where the
// system allows, it has no name at all until then, so that a killed run leaves nothing;
// otherwise it is a hidden ".PKUNZIP-" file, renamed over the member's name.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { drop(); }

  /// False with errno set when no file can be made in the current directory.
  bool create() {
    drop();
    if (unnamedWorks_) {
      fd_ = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd_ >= 0) return true;
      unnamedWorks_ = false;
    }
    std::strcpy(name_, kPattern);
    fd_ = mkostemp(name_, O_CLOEXEC);
    if (fd_ < 0) {
      name_[0] = '\0';
      return false;
    }
    fchmod(fd_, fileMode());
    return true;
  }

  int fd() const { return fd_; }

  /// Closes the checked file and gives it the name `target`, replacing an entry of that
  /// name (a link is replaced, not followed). False with errno set when that fails.
  bool place(const std::string& target) {
    if (!name_[0] && !nameUnnamed(target)) return false;
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      // A failed close may have lost what was written: a file linked straight under its
      // name, where nothing stood, leaves it again (a hidden name goes with drop()).
      int e = errno;
      if (!name_[0]) unlink(target.c_str());
      errno = e;
      return false;
    }
    if (!name_[0]) return true;  // linked straight under its name
    if (rename(name_, target.c_str()) != 0) return false;
    name_[0] = '\0';
    return true;
  }

  void drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (name_[0]) unlink(name_);
    name_[0] = '\0';
  }

 private:
  static constexpr const char* kPattern = ".PKUNZIP-XXXXXX";

  static mode_t fileMode() {
    static const mode_t mode = [] {
      mode_t mask = umask(0);
      umask(mask);
      return 0666 & ~mask;
    }();
    return mode;
  }

  static bool linkAs(const char* fdPath, const char* name) {
    return linkat(AT_FDCWD, fdPath, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
  }

  // An unnamed file is linked under `target` when nothing stands there, else under a hidden
  // name that place() renames over it. Where it cannot be linked at all, its bytes are
  // copied into a hidden file, and later files are made with a name from the start.
  bool nameUnnamed(const std::string& target) {
    std::string fdPath = "/proc/self/fd/" + std::to_string(fd_);
    if (linkAs(fdPath.c_str(), target.c_str())) return true;
    if (errno == EEXIST) {
      for (int attempt = 0; attempt < 100; ++attempt) {
        if (!randomName(name_)) break;
        if (linkAs(fdPath.c_str(), name_)) return true;
        if (errno != EEXIST) break;
      }
      name_[0] = '\0';
      if (errno == EEXIST) return false;
    }
    unnamedWorks_ = false;
    int unnamed = fd_;
    fd_ = -1;
    bool copied = create() && copyAll(unnamed, fd_);
    int e = errno;
    close(unnamed);
    errno = e;
    return copied;
  }

  // kPattern with its X's drawn at random; link() tells whether the name is free.
  static bool randomName(char* name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[6];
    if (getentropy(noise, sizeof noise) != 0) return false;
    std::strcpy(name, kPattern);
    char* x = name + std::strlen(name) - sizeof noise;
    for (unsigned char n : noise) *x++ = kLetters[n % (sizeof kLetters - 1)];
    return true;
  }

  // Through a buffer of its own: the stream's buffer still holds what follows the member.
  static bool copyAll(int from, int to) {
    static unsigned char copy[64 * 1024];
    for (off_t at = 0;;) {
      ssize_t n = pread(from, copy, sizeof copy, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!host::writeAll(to, copy, static_cast<size_t>(n))) return false;
      at += n;
    }
  }

  int fd_ = -1;
  char name_[sizeof ".PKUNZIP-XXXXXX"] = "";  // empty while unnamed or placed
  bool unnamedWorks_ = true;
};

// The pieces' bytes from one unzip -p run over the archive.
class UnzipStream : public PieceStream {
 public:
  UnzipStream(const std::string& archive, int archiveFd, const UnzipPlan& plan)
      : archive_(archive), unzipName_(unzipArchiveName(archiveFd, archive)), plan_(plan) {}

  void start(const std::vector<std::string>& excluded) override {
    host::ChildOptions unzip;
    unzip.argv = {"unzip", "-p", unzipName_};
    unzip.argv.insert(unzip.argv.end(), plan_.patterns.begin(), plan_.patterns.end());
    if (!excluded.empty()) {
      unzip.argv.push_back("-x");
      unzip.argv.insert(unzip.argv.end(), excluded.begin(), excluded.end());
    }
    unzip.out = host::kPipeStream;
    child_.emplace();
    if (!child_->start(unzip)) failRun(describeFailure("unzip", child_->result()));
  }
  size_t read(unsigned char* into, size_t size) override {
    ssize_t n = child_->read(into, size);
    if (n < 0) failRun(std::string("cannot read unzip's output: ") + std::strerror(errno));
    return static_cast<size_t>(n);
  }
  void stop() override {
    child_->kill();
    child_->wait();
  }
  void finish() override {
    const host::ChildResult& r = child_->wait();
    if (r.status < 0 || r.status > 1) failRun(describeFailure("unzip", r));
  }

  [[noreturn]] void failRun(const std::string& problem) {
    if (child_) stop();
    fail(kExtractStatus, "%s: %s", archive_.c_str(), problem.c_str());
  }

 private:
  std::string archive_;
  std::string unzipName_;
  const UnzipPlan& plan_;
  std::optional<host::Child> child_;
};

// Each kept piece in a fresh file of ours, which takes the member's bare name once whole.
class ScratchPieces : public PieceFiles {
 public:
  ScratchPieces(const std::string& archive, const std::vector<ZipMember>& members,
                UnzipStream& stream)
      : archive_(archive), members_(members), stream_(stream) {
    if (!names_.load("."))
      fail(kExtractStatus, "cannot read the current directory: %s", std::strerror(errno));
  }

  void open(const StreamPiece& piece) override {
    if (!scratch_.create())
      fail(kExtractStatus, "cannot create a file in the current directory: %s",
           std::strerror(errno));
#ifdef FALLOC_FL_KEEP_SIZE
    uint64_t size = members_[piece.member].size;
    if (size >= kReserveFrom)
      fallocate(scratch_.fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
#endif
    piece_ = &piece;
  }
  void write(const unsigned char* bytes, size_t size) override {
    if (!host::writeAll(scratch_.fd(), bytes, size))
      failRun("cannot extract " + printable(members_[piece_->member].name) + ": " +
              std::strerror(errno));
  }
  // The checked file takes its member's time and the bare name; a name already there in
  // another case is replaced, not doubled.
  void place(const StreamPiece& piece) override {
    setModificationTime(scratch_.fd(), members_[piece.member]);
    std::string target = names_.spellingOf(std::string(piece.target));
    if (!scratch_.place(target))
      failRun("cannot write " + printable(target) + ": " + std::strerror(errno));
    names_.add(target);
  }
  void drop() override {
    scratch_.drop();
  }
  void remove(const StreamPiece& piece) override {
    unlink(names_.spellingOf(std::string(piece.target)).c_str());
  }
  void damaged(const StreamPiece& piece, const char* problem) override {
    warn("cannot extract %s from %s: %s", printable(members_[piece.member].name).c_str(),
         archive_.c_str(), problem);
  }

 private:
  [[noreturn]] void failRun(const std::string& problem) {
    scratch_.drop();
    stream_.failRun(problem);
  }

  std::string archive_;
  const std::vector<ZipMember>& members_;
  UnzipStream& stream_;
  host::SpellingTable names_;
  ScratchFile scratch_;
  const StreamPiece* piece_ = nullptr;
};

// Extracts every kept piece that comes through whole; gives the number of those that did
// not (each named in one warning).
size_t extract(const std::string& archive, int archiveFd, const std::vector<ZipMember>& members,
               const UnzipPlan& plan) {
  if (std::none_of(plan.pieces.begin(), plan.pieces.end(),
                   [](const StreamPiece& p) { return p.keep; }))
    return 0;
  UnzipStream stream(archive, archiveFd, plan);
  ScratchPieces files(archive, members, stream);
  PieceResult result = extractPieces(members, plan, stream, files, buffer, sizeof buffer);
  if (result.tooMany)
    stream.failRun("more than " + std::to_string(kMaxDamaged) + " members are damaged");
  return result.damaged;
}

int run(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "-o") != 0 && std::strcmp(argv[1], "-O") != 0) ||
      argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: PKUNZIP -o ARCHIVE [NAME ...]\n");
    return kUsageStatus;
  }
  std::string archive = argv[2];
  std::vector<std::string> wanted(argv + 3, argv + argc);
  uint64_t limit = limitBytes();

  // Left open without close-on-exec: unzip reads the archive through it.
  int fd = open(archive.c_str(), O_RDONLY);
  if (fd < 0) fail(kArchiveStatus, "cannot open %s: %s", archive.c_str(), std::strerror(errno));
  std::vector<ZipMember> members;
  std::string error;
  // Only the members that can matter are listed: the memory taken does not grow with the
  // names passed over (a mail packet of a million members read for CONTROL.DAT).
  MemberFilter mayMatter = nullptr;
  if (!wanted.empty()) mayMatter = [&](std::string_view name) { return mayBeWanted(wanted, name); };
  if (!readZipDirectory(fd, &members, &error, mayMatter))
    fail(kArchiveStatus, "%s: %s", archive.c_str(), error.c_str());

  // Everything is decided first, so that a refused run changes no file.
  UnzipPlan plan = planUnzip(members, wanted, limit);
  for (const SkippedMember& s : plan.skipped) {
    if (members[s.member].kind != MemberKind::directory)
      warn("skipped %s: %s", printable(members[s.member].name).c_str(), s.reason);
  }
  switch (plan.refusal) {
    case Refusal::none:
      break;
    case Refusal::missingName:
      fail(kMissingStatus, "%s: no such file in %s", printable(plan.refusedName).c_str(),
           archive.c_str());
    case Refusal::encrypted:
      fail(kExtractStatus, "cannot extract %s from %s: encrypted members are not supported",
           printable(plan.refusedName).c_str(), archive.c_str());
    case Refusal::overLimit:
      refuseOverLimit(archive, plan.totalBytes, limit);
  }
  size_t damaged = extract(archive, fd, members, plan);
  close(fd);
  // Each damaged member was named; the others are in place.
  return damaged > 0 ? kExtractStatus : 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runArchiver("PKUNZIP", run, argc, argv);
}
