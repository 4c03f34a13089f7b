// PKZIP -m ARCHIVE: moves every regular, non-hidden file of the current directory into a
// zip archive, over Info-ZIP zip.
//
// zip builds the new archive in a scratch file and then renames it over ARCHIVE (copies it
// there when the two lie on different file systems). Its scratch file goes into a directory
// ".PKZIP-XXXXXX" of the current directory, so that a run killed at any moment leaves
// nothing in the archive's directory but (possibly) ARCHIVE itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/failure.h"
#include "host/case_blind_index.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"
#include "zip/zip_directory.h"

using namespace archiver;
using namespace zip;

namespace {

constexpr int kUsageStatus = 1;
constexpr int kArchiveStatus = 2;
constexpr int kZipStatus = 3;
// Room for the file names of one zip run, well inside any system's argument limit.
constexpr size_t kArgumentBytes = 64 * 1024;

// The archive as zip will be told it: with ".ZIP" when the last component has no
// extension (zip itself would add a lower-case one), and using an existing entry that
// differs only in case rather than creating a second one beside it.
std::string archivePath(const std::string& given) {
  size_t slash = given.rfind('/');
  std::string dir = slash == std::string::npos ? "" : given.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? given : given.substr(slash + 1);
  if (last.find('.') == std::string::npos) last += ".ZIP";
  last = host::existingSpelling(dir.empty() ? "." : dir, last);
  std::string path = dir + last;
  // A relative name starting with '-' would read as a switch.
  return path[0] == '-' ? "./" + path : path;
}

// Regular, non-hidden files of the current directory, sorted, without the archive itself.
std::vector<std::string> filesToMove(const struct stat* archive) {
  std::vector<std::string> names;
  DIR* d = opendir(".");
  if (!d) fail(kArchiveStatus, "cannot read the current directory: %s", std::strerror(errno));
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (lstat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (archive && st.st_dev == archive->st_dev && st.st_ino == archive->st_ino) continue;
    names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Entries of the existing archive that a file to be moved replaces without zip noticing:
// those whose name differs from the file's only in letter case.
std::vector<std::string> entriesInOtherCase(const std::string& archive,
                                            const std::vector<std::string>& files) {
  int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(kArchiveStatus, "cannot open %s: %s", archive.c_str(), std::strerror(errno));
  std::vector<ZipMember> members;
  std::string error;
  bool ok = readZipDirectory(fd, &members, &error);
  close(fd);
  if (!ok) fail(kArchiveStatus, "%s: %s", archive.c_str(), error.c_str());
  const host::CaseBlindIndex byName(files);
  std::vector<std::string> stale;
  for (const ZipMember& m : members) {
    if (std::binary_search(files.begin(), files.end(), m.name)) continue;
    if (!byName.find(m.name).empty()) stale.push_back(m.name);
  }
  return stale;
}

// The scratch directory of one run: removed with whatever zip left in it, however the run ends.
class ScratchDir {
 public:
  ScratchDir() {
    if (!mkdtemp(path_)) {
      path_[0] = '\0';
      fail(kArchiveStatus, "cannot create a directory in the current directory: %s",
           std::strerror(errno));
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // The directory is opened once without following a link: one swapped for a link to
  // someone's directory while zip ran is removed as a link, its target never entered.
  ~ScratchDir() {
    if (path_[0]) host::removeScratchEntry(path_);
  }
  const char* path() const { return path_; }

 private:
  char path_[sizeof ".PKZIP-XXXXXX"] = ".PKZIP-XXXXXX";
};

// Why zip could not store in `archive`: when its directory takes no new file (read-only,
// no permission), the system's reason and the directory, which is what the user must mend;
// else zip's own words.
std::string storeFailure(const std::string& archive, const host::ChildResult& result) {
  size_t slash = archive.rfind('/');
  std::string dir = slash == std::string::npos ? "." : archive.substr(0, slash == 0 ? 1 : slash);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "cannot write in the directory " + dir + ": " + std::strerror(errno);
  return "cannot store in " + archive + ": " + describeFailure("zip", result);
}

// Runs zip once with `fixed` and the names read from its standard input (-@), one a line:
// every run of zip rewrites the whole archive, so one run keeps the time linear in the
// number of files. zip reads a line without its line end and a CR before it, so names
// holding either are left in `names` for runZip. The list is an unnamed file of the
// scratch directory.
void runZipOnList(const std::vector<std::string>& fixed, std::vector<std::string>& names,
                  const char* prefix, const char* scratchDir, const std::string& archive) {
  std::string list;
  std::vector<std::string> byArgument;
  for (std::string& name : names) {
    if (name.find_first_of("\r\n") != std::string::npos) {
      byArgument.push_back(std::move(name));
      continue;
    }
    list += prefix;
    list += name;
    list += '\n';
  }
  names = std::move(byArgument);
  if (list.empty()) return;
  std::string listPath = std::string(scratchDir) + "/names";
  int fd = open(listPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    fail(kArchiveStatus, "cannot create a file in %s: %s", scratchDir, std::strerror(errno));
  unlink(listPath.c_str());
  for (size_t at = 0; at < list.size();) {
    ssize_t n = write(fd, list.data() + at, list.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : ENOSPC;
      close(fd);
      fail(kArchiveStatus, "cannot write the list of files: %s", std::strerror(e));
    }
    at += static_cast<size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    fail(kArchiveStatus, "cannot read the list of files: %s", std::strerror(errno));
  }
  host::ChildOptions zip;
  zip.argv = fixed;
  zip.argv.push_back("-@");
  zip.in = fd;
  host::ChildResult r = host::runChild(zip);
  close(fd);
  if (r.status != 0) fail(kZipStatus, "%s", storeFailure(archive, r).c_str());
}

// Runs zip with `fixed` followed by `names`, as many runs as the argument room needs.
void runZip(const std::vector<std::string>& fixed, const std::vector<std::string>& names,
            const char* prefix, const std::string& archive) {
  size_t next = 0;
  while (next < names.size()) {
    host::ChildOptions zip;
    zip.argv = fixed;
    size_t bytes = 0;
    while (next < names.size() && (bytes == 0 || bytes + names[next].size() < kArgumentBytes)) {
      bytes += names[next].size() + 3;
      zip.argv.push_back(prefix + names[next++]);
    }
    host::ChildResult r = host::runChild(zip);
    if (r.status != 0) fail(kZipStatus, "%s", storeFailure(archive, r).c_str());
  }
}

int run(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "-m") != 0 && std::strcmp(argv[1], "-M") != 0) ||
      argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: PKZIP -m ARCHIVE\n");
    return kUsageStatus;
  }
  std::string archive = archivePath(argv[2]);
  struct stat archiveStat;
  bool exists = stat(archive.c_str(), &archiveStat) == 0;
  std::vector<std::string> files = filesToMove(exists ? &archiveStat : nullptr);
  if (files.empty()) return 0;
  std::vector<std::string> stale;
  if (exists) stale = entriesInOtherCase(archive, files);
  // zip's own scratch file is made without access for others, and keeps that mode when it
  // is renamed into place: the archive gets the mode it had, or that of any new file.
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = exists ? archiveStat.st_mode & 07777 : 0666 & ~mask;

  // -j stores bare names, -nw keeps zip from reading names as patterns, and "./" keeps a
  // name that starts with '-' from reading as a switch. zip -m deletes each file only once
  // the archive holding it was written.
  ScratchDir scratch;
  runZipOnList({"zip", "-m", "-j", "-q", "-nw", "-b", scratch.path(), archive}, files, "./",
               scratch.path(), archive);
  runZip({"zip", "-m", "-j", "-q", "-nw", "-b", scratch.path(), archive, "--"}, files, "./",
         archive);
  // Removed only after the new entries are safely in, so a failed run loses nothing.
  runZip({"zip", "-d", "-q", "-nw", "-b", scratch.path(), archive, "--"}, stale, "", archive);
  if (chmod(archive.c_str(), mode) != 0)
    fail(kZipStatus, "cannot set the mode of %s: %s", archive.c_str(), std::strerror(errno));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runArchiver("PKZIP", run, argc, argv);
}
