/*
 * Settles, separately for packing and unpacking, which of two archivers does the work, and
 * forwards the calls to it. The constructor reads the environment once; chosen() decides at the
 * first call in a direction and keeps the answer, so later calls neither search PATH nor print
 * again. Unpacking and the check after it share one Direction and so reach the same archiver.
 */
#include "common/archiver_choice.h"

#include <cstring>

#include "host/env.h"

ChosenArchiver::ChosenArchiver(Frame& frame, Archiver& builtin, Archiver& command,
                               CommandRunner& runner)
    : frame_(frame), builtin_(builtin), command_(command), runner_(runner) {
  const char* asked = host::getEnv(kArchiversVariable);
  if (asked == nullptr || *asked == '\0') return;
  if (std::strcmp(asked, "builtin") == 0) {
    asked_ = Asked::builtin;
  } else if (std::strcmp(asked, "command") == 0) {
    asked_ = Asked::command;
  } else {
    std::string text = std::string(kArchiversVariable) + " holds \"" + asked +
                       "\", which is neither builtin nor command\n" + frame.program->usage;
    // Passed through "%s" because the text quotes the user's value, where a percent sign would
    // otherwise be taken as a conversion.
    failRun(frame.screen, frame.program->statuses.usage, "%s", text.c_str());
  }
}

Archiver& ChosenArchiver::chosen(Direction& d) {
  if (d.chosen) return *d.archiver;
  d.chosen = true;
  // Stored ahead of the early returns: `chosen` is already true, so the next call dereferences
  // this pointer at once.
  d.archiver = &builtin_;
  if (asked_ == Asked::builtin) return builtin_;
  std::string found;
  if (asked_ == Asked::byPath) {
    found = runner_.foreignProgram(d.program);
    if (found.empty()) return builtin_;
  }
  d.archiver = &command_;
  if (asked_ == Asked::command)
    hint(frame_, "%s with the command %s through the interpreter, as %s=command asks", d.doing,
         d.program, kArchiversVariable);
  else
    hint(frame_,
         "%s with the command %s through the interpreter, as PATH finds %s before the kit's "
         "own; %s=builtin leaves it aside",
         d.doing, d.program, found.c_str(), kArchiversVariable);
  return command_;
}

bool ChosenArchiver::pack(const std::string& archive, std::span<const host::FileStamp> packed) {
  return chosen(packing_).pack(archive, packed);
}

bool ChosenArchiver::unpack(const std::string& archive, std::span<const std::string> wanted) {
  return chosen(unpacking_).unpack(archive, wanted);
}

std::vector<std::string> ChosenArchiver::notWhole(const std::string& archive,
                                                  std::span<const std::string> wanted,
                                                  UnpackedFiles& unpacked) {
  return chosen(unpacking_).notWhole(archive, wanted, unpacked);
}
