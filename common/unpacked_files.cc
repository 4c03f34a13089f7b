#include "common/unpacked_files.h"

#include <cerrno>
#include <cstring>

#include "common/names_line.h"
#include "common/unpack_journal.h"
#include "host/path.h"
#include "zip/unzip_plan.h"
#include "zip/zip_directory.h"

bool UnpackedFiles::failed(const char* what) {
  error_ = std::string(what) + ": " + std::strerror(errno);
  pending_.clear();  // nothing of the list is unpacked
  return false;
}

bool UnpackedFiles::prepare(const std::string& archive, std::span<const std::string> wanted) {
  // The list of the archive before stays, for listed(); moved, so nothing is copied.
  if (!archive_.empty() && archive_ != archive) earlier_[archive_] = std::move(pending_);
  pending_.clear();
  earlier_.erase(archive);
  noted_ = false;
  archive_ = archive;
  // As PKUNZIP lists them: named members alone, so that a mail packet of a million members
  // read for CONTROL.DAT takes no memory for the rest.
  std::vector<zip::ZipMember> members;
  zip::MemberFilter mayMatter = nullptr;
  if (!wanted.empty())
    mayMatter = [&](std::string_view name) { return zip::mayBeWanted(wanted, name); };
  error_.clear();
  if (!zip::readZipArchive(files_, archive.c_str(), &members, &error_, mayMatter)) return false;
  // The same choice of members and names as the unpacking's; whatever PKUNZIP refuses of it,
  // it writes no more than this.
  zip::UnzipPlan plan = zip::planUnzip(members, wanted, UINT64_MAX);
  host::SpellingTable names;
  if (!files_.loadSpellings(names)) return failed("WORK cannot be read");
  std::vector<std::string> toSetAside;
  for (const zip::StreamPiece& piece : plan.pieces) {
    if (!piece.keep) continue;
    std::string name(piece.target);
    const zip::ZipMember& m = members[piece.member];
    Entry& e = entries_[name];
    // What stands at the name (in any letter case, as the unpacking finds it) is the user's,
    // unless this run unpacked it.
    std::string there = names.spellingOf(name);
    host::FileIdentity id;
    bool standing = files_.identityOf(there, id);
    bool own = e.noted && there == name && id == e.id;
    e.size = m.size;
    e.crc = m.crc;
    e.kept = standing && !own ? there : std::string();
    if (!e.kept.empty()) toSetAside.push_back(there);
    pending_.push_back(std::move(name));
  }
  std::string journal(journalOpening());
  for (const auto& [name, e] : entries_) appendJournalEntry(journal, {name, e.size, e.crc, e.kept});
  if (!files_.replaceSynced(kUnpackJournal, journal))
    return failed("the list of what it holds cannot be written in WORK");
  journalled_ = true;
  for (const std::string& name : toSetAside) {
    if (files_.setAside(name)) continue;
    int reason = errno;
    for (const std::string& back : toSetAside) files_.putBack(back);
    errno = reason;
    return failed(("a file in WORK cannot be set aside: " + name).c_str());
  }
  return true;
}

void UnpackedFiles::noteWritten() {
  if (noted_) return;
  noted_ = true;
  std::vector<std::string> left;
  for (const std::string& name : pending_) {
    Entry& e = entries_[name];
    e.noted = files_.identityOf(name, e.id);
    if (e.kept.empty()) continue;
    // The user's file goes back in place of the member.
    if (e.noted) files_.removeIfStill(name, e.id);
    e.noted = false;
    files_.putBack(e.kept);
    e.kept.clear();
    leftOutNames_.insert(name);
    left.push_back(name);
  }
  if (!left.empty()) leftOut_.push_back({archive_, std::move(left)});
}

std::span<const std::string> UnpackedFiles::listed(const std::string& archive) const {
  if (archive == archive_) return pending_;
  const auto it = earlier_.find(archive);
  return it != earlier_.end() ? std::span<const std::string>(it->second)
                              : std::span<const std::string>();
}

bool UnpackedFiles::holds(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it != entries_.end() && it->second.noted;
}

bool UnpackedFiles::leftOut(std::string_view name) const {
  return leftOutNames_.count(std::string(name)) != 0;
}

std::string UnpackedFiles::leftOutLines() const {
  std::string lines;
  for (const auto& [archive, names] : leftOut_)
    lines += namesLine("Not unpacked from " + archive + ", a file in WORK has the name", names);
  return lines;
}

void UnpackedFiles::remove(std::string_view name) {
  auto it = entries_.find(std::string(name));
  if (it == entries_.end() || !it->second.noted) return;
  files_.removeIfStill(it->first, it->second.id);
  it->second.noted = false;
}

void UnpackedFiles::removeAll() {
  for (auto& [name, e] : entries_) {
    if (e.noted) files_.removeIfStill(name, e.id);
    e.noted = false;
    if (!e.kept.empty()) files_.putBack(e.kept);
    e.kept.clear();
  }
  if (journalled_) files_.removeFile(kUnpackJournal);
  journalled_ = false;
}
