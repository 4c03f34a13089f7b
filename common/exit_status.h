// A program's exit status as it travels below the program's entry.
#pragma once

/// True beside each program's status enum (brdpack/status.h, dorpack/status.h,
/// reply/status.h): only those enums make an ExitStatus.
template <class E>
inline constexpr bool kIsStatusEnum = false;

/// One of a program's exit statuses. It is made only from the program's status enum, so that
/// no status below the entry is a bare number: the layers that serve several programs fail
/// with the statuses the program hands them (FrameStatuses, PacketStatuses). An interrupt's
/// status, 128 + the signal's number, is the frame's own (common/interrupted.h).
class ExitStatus {
 public:
  template <class E>
  requires kIsStatusEnum<E>
  /// The status `status` of a program's enum.
  constexpr ExitStatus(E status) : value_(static_cast<int>(status)) {}
  /// The number the process ends with.
  constexpr int value() const { return value_; }

 private:
  int value_;
};

/// The statuses every program's frame ends a run with.
struct FrameStatuses {
  ExitStatus done;    ///< the run did its work
  ExitStatus usage;   ///< no argument, a name or path too long, an output over an input
  ExitStatus work;    ///< WORK cannot be entered, or another run uses it
  ExitStatus config;  ///< KESTRL.CFG cannot be read, or KESTDIR is too long
};
