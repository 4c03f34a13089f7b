#include "zip/unpack_archive.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/random_letters.h"
#include "zip/dos_time.h"
#include "zip/failure.h"
#include "zip/unzip_plan.h"
#include "zip/zip_directory.h"

namespace zip {

namespace {

// Members this large get their room reserved ahead, which makes the writing of a new file
// cheaper for the file system.
constexpr uint64_t kReserveFrom = 1 << 20;

// A DOS-form path of the current directory for a name there: "./" keeps a name such as "C:X"
// from being read as a drive.
std::string here(std::string_view name) {
  std::string path = "./";
  path.append(name);
  return path;
}

// The module's message about a member, its name turned into "it" for a line that names the
// member already.
std::string aboutIt(const std::string& message, const std::string& shown) {
  if (message.size() > shown.size() && message.compare(0, shown.size(), shown) == 0 &&
      message[shown.size()] == ' ')
    return "it" + message.substr(shown.size());
  return message;
}

std::string withReason(std::string text, int error) {
  if (error != 0) text.append(": ").append(std::strerror(error));
  return text;
}

// The hidden scratch file a member is extracted into; removed unless it took the member's name.
class Scratch {
 public:
  explicit Scratch(host::FileSystem& files) : files_(files) {}
  ~Scratch() { drop(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  /// Makes a fresh file at a free scratch name; false with errno set when none can be made.
  /// The name of the last member is taken again while it is free: a name the directory just
  /// gave up costs it less to make than a new one.
  bool create(host::OutFile& out) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (name_.empty() && !drawName()) return false;
      errno = 0;
      if (files_.createNewHere(name_, host::FileMode::Raw, out)) {
        open_ = true;
        return true;
      }
      const int error = errno;
      // Taken by another run's scratch: draw again. Any other failure is the directory's.
      const std::string path = here(name_);
      name_.clear();
      if (!files_.isRegularFile(path.c_str()) && !files_.isDirectory(path.c_str())) {
        errno = error;
        return false;
      }
    }
    return false;
  }
  const std::string& name() const { return name_; }
  /// The file took its name.
  void placed() { open_ = false; }
  void drop() {
    if (open_) files_.removeFile(here(name_).c_str());
    open_ = false;
  }

 private:
  bool drawName() {
    char letters[6];
    if (!host::randomLetters(letters, sizeof letters)) return false;
    name_.assign(kUnpackScratchPrefix).append(letters, sizeof letters);
    return true;
  }

  host::FileSystem& files_;
  std::string name_;
  bool open_ = false;  // a file of ours stands at name_
};

class Unpacking {
 public:
  Unpacking(host::FileSystem& files, host::InFile& archive, const UnpackOptions& options,
            UnpackReport& report)
      : files_(files),
        archive_(archive),
        options_(options),
        report_(report),
        extractor_(*options.codec),
        scratch_(files) {}

  void run(const std::vector<ZipMember>& members, const UnzipPlan& plan) {
    bool anyKept = false;
    for (const StreamPiece& p : plan.pieces) anyKept |= p.keep;
    if (!anyKept) return;
    if (!files_.loadSpellings(names_)) {
      fail(withReason("cannot read the current directory", errno));
      return;
    }
    for (const StreamPiece& p : plan.pieces) {
      if (!p.keep) continue;
      if (options_.beforeMember) options_.beforeMember();
      if (!unpackOne(members[p.member], p.target)) return;
    }
  }

 private:
  // Extracts one member and places it; false when the unpacking stops.
  bool unpackOne(const ZipMember& m, std::string_view bare) {
    const std::string shown = shownName(m.name);
    errno = 0;
    if (!scratch_.create(out_)) {
      fail(withReason("cannot create a file in the current directory", errno));
      return false;
    }
    if (m.size >= kReserveFrom) out_.growAhead();
    try {
      if (m.method != 0 && m.method != 8 && options_.other != nullptr)
        extractor_.extractWith(*options_.other, m, out_);
      else
        extractor_.extract(archive_, m, out_);
    } catch (const Failure& f) {
      const int error = errno;
      const bool written = out_.ok();
      out_.close();
      scratch_.drop();
      if (!written) {
        fail(withReason("cannot extract " + shown, error));
        return false;
      }
      if (archive_.failed()) {
        fail(f.what());
        return false;
      }
      report_.damaged.push_back({m.name, aboutIt(f.what(), shown)});
      if (report_.damaged.size() > kMaxDamaged) {
        report_.tooManyDamaged = true;
        return false;
      }
      return true;
    }
    const std::string target = names_.spellingOf(std::string(bare));
    errno = 0;
    if (!out_.close()) {
      const int error = errno;
      scratch_.drop();
      fail(withReason("cannot write " + shownName(target), error));
      return false;
    }
    if (options_.setTimes) {
      const int64_t when = localTime(m);
      if (when >= 0) files_.setTimeHere(scratch_.name(), when);
    }
    errno = 0;
    if (!files_.renameHere(scratch_.name(), target)) {
      const int error = errno;
      scratch_.drop();
      fail(withReason("cannot write " + shownName(target), error));
      return false;
    }
    scratch_.placed();
    names_.add(target);
    report_.placed.push_back({target, m.size, m.crc});
    return true;
  }

  void fail(std::string problem) {
    report_.failed = true;
    report_.problem = std::move(problem);
  }

  // Members of one archive mostly share a few stamps, and each conversion makes the C library
  // look at the time zone file again.
  int64_t localTime(const ZipMember& m) {
    const uint32_t stamp = static_cast<uint32_t>(m.dosDate) << 16 | m.dosTime;
    TimeSlot& slot = times_[(stamp ^ stamp >> 7) % kTimeSlots];
    if (!slot.used || slot.stamp != stamp)
      slot = {stamp, fromDosStamp({m.dosTime, m.dosDate}), true};
    return slot.seconds;
  }

  host::FileSystem& files_;
  host::InFile& archive_;
  const UnpackOptions& options_;
  UnpackReport& report_;
  Extractor extractor_;
  Scratch scratch_;
  host::OutFile out_;
  host::SpellingTable names_;
  // The stamps met last, a few at a time: members come in no order of time.
  struct TimeSlot {
    uint32_t stamp = 0;
    int64_t seconds = -1;
    bool used = false;
  };
  static constexpr size_t kTimeSlots = 16;
  TimeSlot times_[kTimeSlots];
};

}  // namespace

UnpackReport unpackArchive(host::FileSystem& files, host::InFile& archive,
                           const UnpackOptions& options) {
  UnpackReport report;
  std::vector<ZipMember> members;
  // With names wanted, only the members that can matter are listed: the memory taken does not
  // grow with the names passed over (a mail packet of a million members read for CONTROL.DAT).
  MemberFilter mayMatter = nullptr;
  if (!options.wanted.empty())
    mayMatter = [&](std::string_view name) { return mayBeWanted(options.wanted, name); };
  if (!readZipDirectory(archive, &members, &report.problem, mayMatter)) {
    report.refusal = UnpackRefusal::kNotAnArchive;
    return report;
  }

  // Everything is decided first, so that a refused archive changes no file.
  const UnzipPlan plan = planUnzip(members, options.wanted, options.limit);
  report.skipped.reserve(plan.skipped.size());
  for (const SkippedMember& s : plan.skipped) {
    const ZipMember& m = members[s.member];
    report.skipped.push_back({m.name, s.reason, m.kind == MemberKind::directory});
  }
  report.totalBytes = plan.totalBytes;
  switch (plan.refusal) {
    case Refusal::none:
      break;
    case Refusal::missingName:
      report.refusal = UnpackRefusal::kMissingName;
      report.refusedName = plan.refusedName;
      return report;
    case Refusal::encrypted:
      report.refusal = UnpackRefusal::kEncrypted;
      report.refusedName = plan.refusedName;
      return report;
    case Refusal::overLimit:
      report.refusal = UnpackRefusal::kOverLimit;
      return report;
  }
  Unpacking(files, archive, options, report).run(members, plan);
  return report;
}

}  // namespace zip
