#include "common/builtin_archiver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/interrupted.h"
#include "host/env.h"
#include "zip/failure.h"
#include "zip/pack_files.h"
#include "zip/piece_deflate.h"
#include "zip/threads.h"
#include "zip/unpack_archive.h"
#include "zip/unpack_lines.h"

namespace {

// The deflate threads of a run unless KEST_ZIP_THREADS asks for others.
constexpr unsigned kRunThreads = 3;
// A thread is started for each this many bytes to pack, at most: a small packet is deflated
// on fewer threads than it would wait for to start.
constexpr uint64_t kBytesPerThread = 2 * zip::kPieceSize;

// One line on standard error as the archiver command of that name writes it.
void say(const char* archiver, const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", archiver, text.c_str());
}

std::string upperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// PKUNZIP_LIMIT_MB in bytes; false, said, for a value that is no whole number of MiB.
bool limitBytes(uint64_t& limit) {
  std::string problem;
  if (zip::unpackLimit(host::getEnv(zip::kLimitVariable), limit, problem)) return true;
  say("PKUNZIP", problem);
  return false;
}

}  // namespace

unsigned BuiltinArchiver::threads() {
  if (threads_ != 0) return threads_;
  bool valid = true;
  const char* asked = host::getEnv(zip::kThreadsVariable);
  const bool set = asked != nullptr && *asked != '\0';
  // Each deflate thread holds about 0.9 MB: on the processors' count alone a run takes no more
  // than keeps its peak under 8 MB; a user may ask for the module's most.
  const unsigned processors = std::min(std::thread::hardware_concurrency(), kRunThreads);
  threads_ = zip::threadsFrom(set ? asked : nullptr, processors, &valid);
  // A count of threads changes no byte of a packet: a wrong one is worth a line, not the run.
  if (!valid)
    hint(frame_, "%s=%s is no count of threads (a whole number from 1): %u are used",
         zip::kThreadsVariable, zip::shownName(asked).c_str(), threads_);
  return threads_;
}

bool BuiltinArchiver::pack(const std::string& archive, std::span<const host::FileStamp> packed) {
  host::FileSystem& files = *frame_.files;
  // As the PKZIP command names it: the host path it was handed.
  const std::string shown = files.hostPathFrom(archive);
  std::vector<zip::PackFile> list;
  list.reserve(packed.size());
  for (const host::FileStamp& f : packed) list.push_back({f.name, f.id.size, f.id.modified});
  std::sort(list.begin(), list.end(),
            [](const zip::PackFile& a, const zip::PackFile& b) { return a.name < b.name; });
  // Each file leaves WORK only while it is still the file that was packed.
  std::vector<host::FileIdentity> ids(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (files.identityOf(list[i].name, ids[i])) continue;
    say("PKZIP", "cannot store in " + shown + ": " + zip::shownName(list[i].name) +
                     " went away while it was packed");
    return false;
  }
  host::OutFile out;
  if (!files.createNew(archive.c_str(), host::FileMode::Raw, out)) {
    // A directory that takes no new file is what the user must mend.
    const int error = errno;
    const size_t slash = shown.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? "." : shown.substr(0, slash == 0 ? 1 : slash);
    if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR)
      say("PKZIP", "cannot write in the directory " + dir + ": " + std::strerror(error));
    else
      say("PKZIP", "cannot store in " + shown + ": " + std::strerror(error));
    return false;
  }
  zip::PackOptions options;
  uint64_t total = 0;
  for (const zip::PackFile& f : list) total += f.size;
  options.threads = static_cast<unsigned>(
      std::clamp<uint64_t>(total / kBytesPerThread, 1, std::max(threads(), 1u)));
  options.codec = &codec_;
  try {
    zip::packFiles(files, list, out, options);
  } catch (const zip::Failure& failure) {
    out.close();
    say("PKZIP", "cannot store in " + shown + ": " + failure.what());
    return false;
  }
  if (!out.close()) {
    say("PKZIP", "cannot store in " + shown + ": " + std::strerror(errno));
    return false;
  }
  // As PKZIP -m does, once the packet is whole. One that changed meanwhile stays, for the next
  // packet; the packet files must go.
  for (size_t i = 0; i < list.size(); ++i) {
    files.removeIfStill(list[i].name, ids[i]);
    host::FileIdentity now;
    if (files.identityOf(list[i].name, now))
      say("PKZIP", zip::shownName(list[i].name) + " is stored in " + shown +
                       " but stays: it changed or cannot be removed");
  }
  return !files.isRegularFile("MESSAGES.DAT") && !files.isRegularFile("CONTROL.DAT");
}

bool BuiltinArchiver::unpack(const std::string& archive, std::span<const std::string> wanted) {
  Placed& placed = placed_[archive];
  placed = {};
  uint64_t limit;
  if (!limitBytes(limit)) return true;
  host::InFile in;
  if (!frame_.files->openIn(archive.c_str(), host::FileMode::Raw, in)) {
    say("PKUNZIP", "cannot open " + archive + ": " + std::strerror(errno));
    return true;
  }
  zip::UnpackOptions options;
  options.wanted = wanted;
  options.limit = limit;
  options.codec = &codec_;
  options.beforeMember = [] { stopIfInterrupted(); };
  const std::unique_ptr<zip::OtherUnpacker> other =
      commands_.otherUnpacker(frame_.files->hostPathFrom(archive));
  options.other = other.get();
  const zip::UnpackReport report = zip::unpackArchive(*frame_.files, in, options);
  zip::reportLines(report, archive, [](const std::string& line) { say("PKUNZIP", line); });
  if (report.refusal != zip::UnpackRefusal::kNone) {
    say("PKUNZIP", zip::refusalLine(report, archive, limit));
    return true;
  }
  // A whole unpacking placed every member of its plan: no name needs keeping.
  placed.all = report.whole();
  if (!placed.all)
    for (const zip::UnpackedMember& m : report.placed) placed.names.insert(upperCase(m.name));
  return true;
}

std::vector<std::string> BuiltinArchiver::notWhole(const std::string& archive,
                                                   std::span<const std::string> wanted,
                                                   UnpackedFiles& unpacked) {
  const auto it = placed_.find(archive);
  const Placed none;
  const Placed& placed = it != placed_.end() ? it->second : none;
  std::unordered_set<std::string> wantedNames, met;
  for (const std::string& w : wanted) wantedNames.insert(upperCase(w));
  std::vector<std::string> notWhole;
  // What the unpacking was to write, as its list had it: each that it did not place whole. The
  // names are upper-cased only when they must be looked up.
  std::string upper;
  for (const std::string& name : unpacked.listed(archive)) {
    if (!wanted.empty() || !placed.all) upper = upperCase(name);
    if (!wanted.empty()) {
      if (wantedNames.count(upper) == 0) continue;
      met.insert(upper);
    }
    if (unpacked.leftOut(name)) continue;
    if ((placed.all || placed.names.count(upper) != 0) && unpacked.holds(name)) continue;
    notWhole.push_back(name);
  }
  for (const std::string& w : wanted)
    if (met.count(upperCase(w)) == 0) notWhole.push_back(w);
  return notWhole;
}
