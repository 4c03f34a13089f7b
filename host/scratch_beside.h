// The scratch files a run makes beside an output before they replace it, under names unique
// to the run, and the removal of those that killed runs left.
#pragma once

#include <functional>
#include <string>

namespace host {

/// A run's claim on the directory of one output's scratch files, held from claim() until
/// release() or its end. The scratch names of an output form a family, its family name
/// (`.MYBOARD.PCB.NEW`) followed by '-' and letters drawn at random; every run takes a name
/// of its own, so two runs of one output never write one file. The claim is a shared lock on
/// the directory, so that a run which finds no other run there may remove what killed runs
/// left of the family: no file is made for it. Where directories cannot be locked the run
/// goes on without the claim and leaves the removal to a later run (which cannot lock them
/// either).
class ScratchBeside {
 public:
  ScratchBeside() = default;
  ~ScratchBeside() { release(); }
  ScratchBeside(const ScratchBeside&) = delete;
  ScratchBeside& operator=(const ScratchBeside&) = delete;

  /// Claims the directory of `dosFamilyPath` (a DOS-form path ending in the family name);
  /// first, when no other run holds a claim there, removes the regular files of the family
  /// as runs spell them (the family name itself, or it with '-' and six letters or digits,
  /// in its own letter case); a link, directory or mount at such a name is not a run's and
  /// stays.
  /// While another process holds the directory's lock exclusively (a run removing its
  /// killed runs' scratch, or one whose WORK the directory is), the claim waits for it; an
  /// interrupt (host/interrupt.h) ends the wait without the claim, for the caller to stop.
  /// The directory that is the current one, this run's own WORK, is claimed by its lock.
  void claim(const std::string& dosFamilyPath);
  /// Called once when claim() has waited a second, to say why the run stands still.
  std::function<void()> waiting;
  /// A DOS-form path of the family at which nothing stands now, unique to this run.
  std::string freshName() const;
  /// Drops the claim.
  void release();

 private:
  std::string family_;
  int fd_ = -1;
};

}  // namespace host
