// Which archiver a run packs and unpacks with: the kit's own in process, unless the user asks
// for the commands or has an archiver of another's on PATH, which then is what they meant.
#pragma once

#include <string>

#include "common/archiver.h"
#include "common/command.h"
#include "common/frame.h"

/// The environment variable that chooses: "builtin" or "command"; unset or empty: by PATH.
inline constexpr char kArchiversVariable[] = "KEST_ARCHIVERS";

/// The frame's archiver: `builtin` for packing unless KEST_ARCHIVERS=command, or unless the
/// commands' PATH finds a PKZIP before the kit's own (`runner` looks it up); likewise PKUNZIP
/// for unpacking. KEST_ARCHIVERS=builtin takes `builtin` whatever PATH finds. The first use of
/// the commands in each direction says so, and why, in one line on standard error.
class ChosenArchiver : public Archiver {
 public:
  /// Fails the run with the usage (statuses.usage) when KEST_ARCHIVERS holds another word.
  ChosenArchiver(Frame& frame, Archiver& builtin, Archiver& command, CommandRunner& runner);

  void ready(bool packing) override { chosen(packing ? packing_ : unpacking_); }
  bool pack(const std::string& archive, std::span<const host::FileStamp> packed) override;
  bool unpack(const std::string& archive, std::span<const std::string> wanted) override;
  std::vector<std::string> notWhole(const std::string& archive, std::span<const std::string> wanted,
                                    UnpackedFiles& unpacked) override;

 private:
  // One direction's choice, made at its first use.
  struct Direction {
    const char* program;  // "PKZIP"
    const char* doing;    // "packing"
    bool chosen = false;
    Archiver* archiver = nullptr;
  };
  Archiver& chosen(Direction& direction);

  Frame& frame_;
  Archiver& builtin_;
  Archiver& command_;
  CommandRunner& runner_;
  enum class Asked { byPath, builtin, command } asked_ = Asked::byPath;
  Direction packing_{"PKZIP", "packing"};
  Direction unpacking_{"PKUNZIP", "unpacking"};
};
