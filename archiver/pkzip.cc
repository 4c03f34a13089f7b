// PKZIP -m ARCHIVE: moves every regular, non-hidden file of the current directory into a
// zip archive, over Info-ZIP zip.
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

#include "archiver/child_process.h"
#include "archiver/failure.h"
#include "archiver/names.h"
#include "archiver/zip_directory.h"

using namespace archiver;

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
  last = existingSpelling(dir.empty() ? "." : dir, last);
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
  std::vector<std::string> stale;
  for (const ZipMember& m : members) {
    if (std::binary_search(files.begin(), files.end(), m.name)) continue;
    for (const std::string& f : files) {
      if (sameNameIgnoringCase(f, m.name)) {
        stale.push_back(m.name);
        break;
      }
    }
  }
  return stale;
}

// Runs zip with `fixed` followed by `names`, as many runs as the argument room needs.
void runZip(const std::vector<std::string>& fixed, const std::vector<std::string>& names,
            const char* prefix, const std::string& archive) {
  size_t next = 0;
  while (next < names.size()) {
    std::vector<std::string> argv = fixed;
    size_t bytes = 0;
    while (next < names.size() && (bytes == 0 || bytes + names[next].size() < kArgumentBytes)) {
      bytes += names[next].size() + 3;
      argv.push_back(prefix + names[next++]);
    }
    ChildResult r = runChild(argv);
    if (r.status != 0)
      fail(kZipStatus, "cannot store in %s: %s", archive.c_str(),
           describeFailure("zip", r).c_str());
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

  // -j stores bare names, -nw keeps zip from reading names as patterns, and "./" keeps a
  // name that starts with '-' from reading as a switch. zip -m deletes each file only once
  // the archive holding it was written.
  runZip({"zip", "-m", "-j", "-q", "-nw", archive, "--"}, files, "./", archive);
  // Removed only after the new entries are safely in, so a failed run loses nothing.
  runZip({"zip", "-d", "-q", "-nw", archive, "--"}, stale, "", archive);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setProgramName("PKZIP");
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    return f.status;
  }
}
