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
#include <string>
#include <vector>

#include "archiver/child_process.h"
#include "archiver/crc32.h"
#include "archiver/failure.h"
#include "archiver/names.h"
#include "archiver/unzip_plan.h"
#include "archiver/zip_directory.h"

using namespace archiver;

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

// The member name with control characters shown as '?', to keep a message on one line.
std::string printable(const std::string& name) {
  std::string s = name;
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

// unzip also reads the archive's own name as a pattern, with no escape; the descriptor we
// opened, named through /dev/fd, says exactly which file is meant.
std::string unzipArchiveName(int fd, const std::string& path) {
  std::string viaFd = "/dev/fd/" + std::to_string(fd);
  if (access(viaFd.c_str(), R_OK) == 0) return viaFd;
  if (bareName(path).find_first_of("*?[") != std::string::npos)
    fail(kArchiveStatus, "%s: cannot pass this name to unzip", path.c_str());
  return path[0] == '-' ? "./" + path : path;
}

void setModificationTime(int fd, const ZipMember& m) {
  if (m.dosDate == 0) return;
  std::tm t{};
  t.tm_year = 80 + (m.dosDate >> 9);
  t.tm_mon = ((m.dosDate >> 5) & 15) - 1;
  t.tm_mday = m.dosDate & 31;
  t.tm_hour = m.dosTime >> 11;
  t.tm_min = (m.dosTime >> 5) & 63;
  t.tm_sec = (m.dosTime & 31) * 2;
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return;
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(fd, times);
}

bool writeAll(int fd, const unsigned char* p, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

class Extraction {
 public:
  Extraction(const std::string& archive, int archiveFd, const std::vector<ZipMember>& members,
             const UnzipPlan& plan)
      : archive_(archive), members_(members), plan_(plan) {
    mode_t mask = umask(0);
    umask(mask);
    fileMode_ = 0666 & ~mask;
    argv_ = {"unzip", "-p", unzipArchiveName(archiveFd, archive)};
    argv_.insert(argv_.end(), plan.patterns.begin(), plan.patterns.end());
  }
  ~Extraction() { dropScratch(); }

  void run() {
    if (std::none_of(plan_.pieces.begin(), plan_.pieces.end(),
                     [](const StreamPiece& p) { return p.keep; }))
      return;
    if (!names_.load("."))
      fail(kExtractStatus, "cannot read the current directory: %s", std::strerror(errno));
    if (plan_.pieces.size() == 1)
      extractAlone(plan_.pieces[0]);
    else
      extractStream();
  }

 private:
  // The one member asked for goes straight from unzip into its file, which unzip cannot
  // make longer than the member declares plus one byte.
  void extractAlone(const StreamPiece& piece) {
    const ZipMember& m = members_[piece.member];
    openScratch(m);
    ChildResult r = runChild(argv_, scratchFd_, m.size + 1);
    struct stat st;
    if (fstat(scratchFd_, &st) != 0) failPiece(piece, std::strerror(errno));
    if (static_cast<uint64_t>(st.st_size) > m.size) failPiece(piece, kLonger);
    // unzip's status 1 is a warning; the bytes decide.
    if (r.status < 0 || r.status > 1) failPiece(piece, describeFailure("unzip", r));
    uint32_t crc = 0;
    for (uint64_t at = 0; at < m.size;) {
      ssize_t n = pread(scratchFd_, buffer, sizeof buffer, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      crc = updateCrc32(crc, buffer, static_cast<size_t>(n));
      at += static_cast<uint64_t>(n);
    }
    if (static_cast<uint64_t>(st.st_size) != m.size || crc != m.crc) failPiece(piece, kMismatch);
    placeScratch(piece);
  }

  // Every piece in turn out of one stream; pieces not kept are read and dropped.
  void extractStream() {
    if (!child_.start(argv_, Child::kPipe)) failRun(describeFailure("unzip", child_.result()));
    size_t at = 0, have = 0;
    for (const StreamPiece& piece : plan_.pieces) {
      const ZipMember& m = members_[piece.member];
      if (piece.keep) openScratch(m);
      uint32_t crc = 0;
      for (uint64_t left = m.size; left > 0;) {
        if (at == have) {
          at = 0;
          have = fill();
          if (have == 0) failShort(piece);
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(left, have - at));
        if (piece.keep) {
          crc = updateCrc32(crc, buffer + at, take);
          if (!writeAll(scratchFd_, buffer + at, take)) failPiece(piece, std::strerror(errno));
        }
        at += take;
        left -= take;
      }
      if (!piece.keep) continue;
      if (crc != m.crc) failPiece(piece, kMismatch);
      placeScratch(piece);
    }
    // No byte may follow the last piece: that would be a member longer than it declares.
    if (at < have || fill() > 0)
      failRun(std::string("it unpacks to more than its members declare"));
    const ChildResult& r = child_.wait();
    if (r.status < 0 || r.status > 1) failRun(describeFailure("unzip", r));
  }

  size_t fill() {
    ssize_t n = child_.read(buffer, sizeof buffer);
    if (n < 0) failRun(std::string("cannot read unzip's output: ") + std::strerror(errno));
    return static_cast<size_t>(n);
  }

  void openScratch(const ZipMember& m) {
    std::strcpy(scratchName_, ".PKUNZIP-XXXXXX");
    scratchFd_ = mkostemp(scratchName_, O_CLOEXEC);
    if (scratchFd_ < 0)
      fail(kExtractStatus, "cannot create a file in the current directory: %s",
           std::strerror(errno));
#ifdef FALLOC_FL_KEEP_SIZE
    if (m.size >= kReserveFrom)
      fallocate(scratchFd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(m.size));
#endif
  }

  // The checked file takes its member's time and the bare name; a name already there in
  // another case is replaced, not doubled.
  void placeScratch(const StreamPiece& piece) {
    const ZipMember& m = members_[piece.member];
    fchmod(scratchFd_, fileMode_);
    setModificationTime(scratchFd_, m);
    int fd = scratchFd_;
    scratchFd_ = -1;
    if (close(fd) != 0) failPiece(piece, std::strerror(errno));
    std::string target = names_.spellingOf(piece.target);
    if (rename(scratchName_, target.c_str()) != 0) {
      std::string why = std::strerror(errno);
      dropScratch();
      failRun("cannot write " + printable(target) + ": " + why);
    }
    scratchName_[0] = '\0';
    names_.add(target);
  }

  void dropScratch() {
    if (scratchFd_ >= 0) close(scratchFd_);
    scratchFd_ = -1;
    if (scratchName_[0]) unlink(scratchName_);
    scratchName_[0] = '\0';
  }

  // The stream ended inside a piece: unzip failed on a member, or the archive is cut.
  [[noreturn]] void failShort(const StreamPiece& piece) {
    const ChildResult& r = child_.wait();
    failPiece(piece, r.status > 1 ? describeFailure("unzip", r) : std::string(kShorter));
  }

  [[noreturn]] void failPiece(const StreamPiece& piece, const std::string& problem) {
    failRun("cannot extract " + printable(members_[piece.member].name) + ": " + problem);
  }

  [[noreturn]] void failRun(const std::string& problem) {
    dropScratch();
    child_.kill();
    child_.wait();
    fail(kExtractStatus, "%s: %s", archive_.c_str(), problem.c_str());
  }

  static constexpr const char* kMismatch = "extracted bytes do not match the stored size and CRC";
  static constexpr const char* kLonger = "it unpacks to more than its declared size";
  static constexpr const char* kShorter = "it unpacks to less than its declared size";

  std::string archive_;
  const std::vector<ZipMember>& members_;
  const UnzipPlan& plan_;
  std::vector<std::string> argv_;
  mode_t fileMode_;
  SpellingTable names_;
  Child child_;
  char scratchName_[sizeof ".PKUNZIP-XXXXXX"] = "";
  int scratchFd_ = -1;
};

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
  if (!readZipDirectory(fd, &members, &error))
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
      fail(kExtractStatus,
           "%s: refused, it would unpack to %" PRIu64 " bytes, more than the limit of %" PRIu64
           " MiB (%s)",
           archive.c_str(), plan.totalBytes, limit >> 20, kLimitVariable);
  }
  Extraction(archive, fd, members, plan).run();
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("PKUNZIP");
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    return f.status;
  }
}
