// PKUNZIP -o ARCHIVE [NAME ...]: extracts the members of a zip archive, or the members
// named, into the current directory, over Info-ZIP unzip.
//
// unzip never writes a file itself here: it restores links and stored paths, and neither
// may reach past the current directory. It only pipes each member's bytes into a fresh
// file of ours, which is checked against the member's size and CRC and then renamed over
// the bare name, so that a link already standing there is replaced, never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archiver/child_process.h"
#include "archiver/crc32.h"
#include "archiver/failure.h"
#include "archiver/names.h"
#include "archiver/zip_directory.h"

using namespace archiver;

namespace {

constexpr int kUsageStatus = 1;
constexpr int kArchiveStatus = 2;
constexpr int kMissingStatus = 3;
constexpr int kExtractStatus = 4;
constexpr size_t kMaxNameBytes = 255;

// The member name with control characters shown as '?', to keep a message on one line.
std::string printable(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return s;
}

std::string baseName(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Why a member is not extracted, or nullptr when it is.
const char* reasonToSkip(const ZipMember& m, const std::string& base) {
  switch (m.kind) {
    case MemberKind::directory:
      return "a directory";
    case MemberKind::symbolicLink:
      return "a symbolic link";
    case MemberKind::otherSpecial:
      return "not a regular file";
    case MemberKind::regularFile:
      break;
  }
  if (base.empty() || base == "." || base == "..") return "no file name";
  if (base.size() > kMaxNameBytes) return "name too long";
  if (base.find('\0') != std::string::npos) return "NUL byte in the name";
  return nullptr;
}

// unzip reads member arguments as patterns and a leading '-' as a switch; a backslash
// makes each such character stand for itself.
std::string literalPattern(const std::string& name) {
  std::string p;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '*' || c == '?' || c == '[' || c == '\\' || (i == 0 && c == '-')) p.push_back('\\');
    p.push_back(c);
  }
  return p;
}

// unzip also reads the archive's own name as a pattern, with no escape; the descriptor we
// opened, named through /dev/fd, says exactly which file is meant.
std::string unzipArchiveName(int fd, const std::string& path) {
  std::string viaFd = "/dev/fd/" + std::to_string(fd);
  if (access(viaFd.c_str(), R_OK) == 0) return viaFd;
  if (baseName(path).find_first_of("*?[") != std::string::npos)
    fail(kArchiveStatus, "%s: cannot pass this name to unzip", path.c_str());
  return path[0] == '-' ? "./" + path : path;
}

bool contentMatches(int fd, const ZipMember& m) {
  static unsigned char buffer[64 * 1024];
  uint32_t crc = 0;
  uint64_t total = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    crc = updateCrc32(crc, buffer, static_cast<size_t>(n));
    total += static_cast<uint64_t>(n);
  }
  return total == m.size && crc == m.crc;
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

struct ExtractContext {
  std::string archive;       // as given, for messages
  std::string unzipArchive;  // as unzip is told it
  mode_t fileMode;           // 0666 less the umask
};

void extract(const ExtractContext& cx, const ZipMember& m, const std::string& base) {
  char temp[] = ".PKUNZIP-XXXXXX";
  int out = mkstemp(temp);
  if (out < 0)
    fail(kExtractStatus, "cannot create a file in the current directory: %s", std::strerror(errno));
  ChildResult r = runChild({"unzip", "-p", cx.unzipArchive, literalPattern(m.name)}, out);
  // unzip's status 1 is a warning; the bytes decide.
  const char* problem = nullptr;
  std::string why;
  if (r.status < 0 || r.status > 1) {
    why = describeFailure("unzip", r);
    problem = why.c_str();
  } else if (!contentMatches(out, m)) {
    problem = "extracted bytes do not match the stored size and CRC";
  }
  if (!problem) {
    fchmod(out, cx.fileMode);
    setModificationTime(out, m);
  }
  if (close(out) != 0 && !problem) problem = std::strerror(errno);
  if (problem) {
    unlink(temp);
    fail(kExtractStatus, "cannot extract %s from %s: %s", printable(m.name).c_str(),
         cx.archive.c_str(), problem);
  }
  // A name already there in another case is replaced, not doubled.
  std::string target = existingSpelling(".", base);
  if (rename(temp, target.c_str()) != 0) {
    int e = errno;
    unlink(temp);
    fail(kExtractStatus, "cannot write %s: %s", printable(target).c_str(), std::strerror(e));
  }
}

int run(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "-o") != 0 && std::strcmp(argv[1], "-O") != 0) ||
      argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: PKUNZIP -o ARCHIVE [NAME ...]\n");
    return kUsageStatus;
  }
  ExtractContext cx;
  cx.archive = argv[2];
  std::vector<std::string> wanted(argv + 3, argv + argc);

  // Left open without close-on-exec: unzip reads the archive through it.
  int fd = open(cx.archive.c_str(), O_RDONLY);
  if (fd < 0) fail(kArchiveStatus, "cannot open %s: %s", cx.archive.c_str(), std::strerror(errno));
  std::vector<ZipMember> members;
  std::string error;
  if (!readZipDirectory(fd, &members, &error))
    fail(kArchiveStatus, "%s: %s", cx.archive.c_str(), error.c_str());

  // Choose every member first, so that a missing name fails the run before any file changes.
  std::vector<size_t> chosen;
  std::vector<std::string> bases(members.size());
  std::vector<bool> found(wanted.size(), false);
  for (size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    bases[i] = baseName(m.name);
    std::vector<size_t> namedBy;
    for (size_t w = 0; w < wanted.size(); ++w) {
      if (sameNameIgnoringCase(wanted[w], bases[i]) || sameNameIgnoringCase(wanted[w], m.name))
        namedBy.push_back(w);
    }
    if (!wanted.empty() && namedBy.empty()) continue;
    if (const char* reason = reasonToSkip(m, bases[i])) {
      if (m.kind != MemberKind::directory)
        warn("skipped %s: %s", printable(m.name).c_str(), reason);
      continue;
    }
    if (m.encrypted)
      fail(kExtractStatus, "cannot extract %s from %s: encrypted members are not supported",
           printable(m.name).c_str(), cx.archive.c_str());
    for (size_t w : namedBy) found[w] = true;
    chosen.push_back(i);
  }
  for (size_t w = 0; w < wanted.size(); ++w) {
    if (!found[w])
      fail(kMissingStatus, "%s: no such file in %s", printable(wanted[w]).c_str(),
           cx.archive.c_str());
  }

  mode_t mask = umask(0);
  umask(mask);
  cx.fileMode = 0666 & ~mask;
  cx.unzipArchive = unzipArchiveName(fd, cx.archive);
  for (size_t i : chosen) extract(cx, members[i], bases[i]);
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
