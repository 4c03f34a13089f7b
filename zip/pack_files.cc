/*
 * Packs a list of files into one archive: packFiles() checks the listed sizes, then has addFile()
 * open each file in turn and feed it to a single ZipWriter, whose finish() comes last.
 */
#include "zip/pack_files.h"

#include <cerrno>
#include <cstring>

#include "zip/dos_time.h"
#include "zip/failure.h"

namespace zip {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFF;

std::string changed(const PackFile& file) {
  return shownName(file.name) + " changed while it was packed";
}

}  // namespace

void addFile(ZipWriter& writer, host::FileSystem& files, const PackFile& file) {
  host::InFile in;
  // Cleared first, so that an error left by an earlier call is not reported as this one's.
  errno = 0;
  if (!files.openIn(file.name.c_str(), host::FileMode::Raw, in)) {
    const int error = errno;
    throw Failure("cannot open " + shownName(file.name) +
                  (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }
  // Catches a change since the listing; the check after add() catches one during the read.
  if (in.length() != file.size) throw Failure(changed(file));
  const DosStamp stamp = dosStampOf(file.modifiedNs);
  const WrittenMember& written = writer.add({file.name, stamp.time, stamp.date}, in);
  if (written.size != file.size) throw Failure(changed(file));
}

void packFiles(host::FileSystem& files, std::span<const PackFile> list, host::OutFile& out,
               const PackOptions& options) {
  // The whole list is checked before the writer exists, so a refusal leaves `out` untouched.
  for (const PackFile& file : list)
    if (file.size > kMax32)
      throw Failure(shownName(file.name) +
                    " is over 4 GB, which a zip archive without zip64 cannot hold");
  ZipWriter writer(out, options.codec != nullptr ? *options.codec : zlibCodec(), options.level,
                   options.threads);
  for (const PackFile& file : list) addFile(writer, files, file);
  writer.finish();
}

}  // namespace zip
