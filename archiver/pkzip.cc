// PKZIP -m ARCHIVE: moves every regular, non-hidden file of the current directory into a
// zip archive, written by the kit's zip module.
//
// The new archive is written under a scratch name ".PKZIP-XXXXXX" of the current directory,
// synced and renamed over ARCHIVE only once whole; the files it holds are removed after that.
// A run killed at any moment leaves ARCHIVE as it was or the new one whole, and nothing in
// ARCHIVE's directory but ARCHIVE itself (the scratch file in the current directory goes with
// the next run there). The members of an earlier ARCHIVE are copied as they stand, but those
// whose name a file to be moved has in any letter case.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/failure.h"
#include "host/case_blind_index.h"
#include "host/env.h"
#include "host/file_system.h"
#include "host/scratch_output.h"
#include "zip/failure.h"
#include "zip/pack_files.h"
#include "zip/threads.h"
#include "zip/zip_directory.h"
#include "zip/zip_writer.h"

using namespace archiver;

namespace {

constexpr int kUsageStatus = 1;
constexpr int kArchiveStatus = 2;
constexpr int kZipStatus = 3;
constexpr char kScratchFamily[] = ".PKZIP";

// The archive with ".ZIP" when its last part has no extension. An entry that differs only in
// case is the archive: the file system looks a name up so.
std::string archivePath(const std::string& given) {
  const size_t slash = given.find_last_of("/\\");
  const size_t last = slash == std::string::npos ? 0 : slash + 1;
  return given.find('.', last) == std::string::npos ? given + ".ZIP" : given;
}

// The directory of a host path, as a message names it.
std::string directoryOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
}

// The earlier archive, open in `in`; false when nothing stands at its name.
bool openEarlier(host::FileSystem& files, const std::string& archive, host::InFile& in) {
  errno = 0;
  if (files.openIn(archive.c_str(), host::FileMode::Raw, in)) return true;
  if (errno == ENOENT) return false;
  const int error = errno != 0 ? errno : files.isDirectory(archive.c_str()) ? EISDIR : EINVAL;
  fail(kArchiveStatus, "cannot open %s: %s", archive.c_str(), std::strerror(error));
}

// Why the new archive takes not its place: when its directory takes no new file (read-only,
// no permission, missing), the system's reason and the directory, which is what the user must
// mend.
[[noreturn]] void failToPlace(const std::string& archive, int error) {
  if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR)
    fail(kZipStatus, "cannot write in the directory %s: %s", directoryOf(archive).c_str(),
         std::strerror(error));
  fail(kZipStatus, "cannot store in %s: %s", archive.c_str(), std::strerror(error));
}

// Copies the scratch file `from` into `to`, a file made for it; false when a read or write fails.
bool copyFile(host::FileSystem& files, const std::string& from, host::ScratchOutput& to) {
  host::InFile in;
  host::OutFile out;
  if (!files.openIn(from.c_str(), host::FileMode::Raw, in) || !to.create(host::FileMode::Raw, out))
    return false;
  std::vector<unsigned char> buffer(64 * 1024);
  while (size_t n = in.read(buffer.data(), buffer.size())) out.write(buffer.data(), n);
  return !in.failed() && out.close();
}

// Puts the whole new archive `scratch` at `archive`, with the earlier archive's mode when
// there was one (a new one has that of any new file). A scratch file on another file system
// than the archive is copied beside it first, so that the archive is still replaced in one step.
void place(host::FileSystem& files, host::ScratchOutput& scratch, const std::string& archive,
           bool earlier) {
  if (earlier && !files.copyMode(archive.c_str(), scratch.path().c_str()))
    fail(kZipStatus, "cannot set the mode of %s: %s", archive.c_str(), std::strerror(errno));
  if (scratch.commit(archive)) return;
  if (errno != EXDEV) failToPlace(archive, errno);
  std::string family = directoryOf(files.hostPathFrom(archive)) + "/" + kScratchFamily;
  host::ScratchOutput beside(files, family);
  if (!copyFile(files, scratch.path(), beside)) failToPlace(archive, errno != 0 ? errno : EIO);
  if (earlier && !files.copyMode(archive.c_str(), beside.path().c_str()))
    fail(kZipStatus, "cannot set the mode of %s: %s", archive.c_str(), std::strerror(errno));
  if (!beside.commit(archive)) failToPlace(archive, errno);
}

int run(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "-m") != 0 && std::strcmp(argv[1], "-M") != 0) ||
      argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: PKZIP -m ARCHIVE\n");
    return kUsageStatus;
  }
  bool threadsValid = true;
  const unsigned threads = zip::threadsFromEnvironment(&threadsValid);
  if (!threadsValid)
    warn("%s=%s is no count of threads (a whole number from 1): %u are used", zip::kThreadsVariable,
         zip::shownName(host::getEnv(zip::kThreadsVariable)).c_str(), threads);

  host::FileSystem& files = host::realFileSystem();
  const std::string archive = archivePath(argv[2]);
  host::InFile earlier;
  const bool exists = openEarlier(files, archive, earlier);

  std::vector<host::FileStamp> stamps;
  if (!files.listFileStamps(stamps))
    fail(kArchiveStatus, "cannot read the current directory: %s", std::strerror(errno));
  // The archive itself may lie in the current directory: it is not one of the files.
  const host::FileKey archiveKey = earlier.key();
  std::erase_if(stamps, [&](const host::FileStamp& s) {
    return exists && s.id.device == archiveKey.device && s.id.inode == archiveKey.inode;
  });
  if (stamps.empty()) return 0;
  std::sort(stamps.begin(), stamps.end(),
            [](const host::FileStamp& a, const host::FileStamp& b) { return a.name < b.name; });

  std::vector<zip::ZipMember> kept;
  if (exists) {
    std::string error;
    if (!zip::readZipDirectory(earlier, &kept, &error))
      fail(kArchiveStatus, "%s: %s", archive.c_str(), error.c_str());
    const host::CaseBlindIndex byName(stamps.size(),
                                      [&](size_t i) { return std::string_view(stamps[i].name); });
    std::erase_if(kept, [&](const zip::ZipMember& m) { return !byName.find(m.name).empty(); });
  }
  // Each file is removed only while it is still the file that was packed.
  std::vector<host::FileIdentity> packed(stamps.size());
  for (size_t i = 0; i < stamps.size(); ++i)
    if (!files.identityOf(stamps[i].name, packed[i]))
      fail(kZipStatus, "cannot store in %s: %s went away while it was packed", archive.c_str(),
           zip::shownName(stamps[i].name).c_str());

  // A scratch file of the run: removed unless it was put in place, however the run ends.
  host::ScratchOutput scratch(files, kScratchFamily);
  host::OutFile out;
  if (!scratch.create(host::FileMode::Raw, out))
    fail(kArchiveStatus, "cannot create a file in the current directory: %s", std::strerror(errno));
  try {
    zip::ZipWriter writer(out, zip::zlibCodec(), 6, threads);
    for (const zip::ZipMember& m : kept) writer.copy(m, earlier);
    for (const host::FileStamp& s : stamps)
      zip::addFile(writer, files, {s.name, s.id.size, s.id.modified});
    writer.finish();
  } catch (const zip::Failure& f) {
    fail(kZipStatus, "cannot store in %s: %s", archive.c_str(), f.what());
  }
  if (!out.close())
    fail(kZipStatus, "cannot store in %s: cannot write in the current directory", archive.c_str());
  place(files, scratch, archive, exists);

  bool allMoved = true;
  for (size_t i = 0; i < stamps.size(); ++i) {
    files.removeIfStill(stamps[i].name, packed[i]);
    host::FileIdentity now;
    if (files.identityOf(stamps[i].name, now)) {
      warn("%s is stored in %s but stays: it changed or cannot be removed",
           zip::shownName(stamps[i].name).c_str(), archive.c_str());
      allMoved = false;
    }
  }
  return allMoved ? 0 : kZipStatus;
}

}  // namespace

int main(int argc, char** argv) {
  return runArchiver("PKZIP", run, argc, argv);
}
