// What the conversions do with files, on the disk or in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/file.h"

namespace host {

/// The file services a conversion uses: the programs hand it the disk, tests and fuzz
/// targets a directory in memory. Paths are DOS-form.
struct FileSystem {
  virtual ~FileSystem() = default;
  /// Opens a file for reading; false when it cannot be opened.
  virtual bool openIn(const char* dosPath, FileMode mode, InFile& in) = 0;
  /// Creates a file for writing as a new file in place of what stood at the name (see
  /// OutFile::create); false when it cannot be created.
  virtual bool create(const char* dosPath, FileMode mode, OutFile& out) = 0;
  /// Creates a file for writing only when nothing stands at the name.
  virtual bool createNew(const char* dosPath, FileMode mode, OutFile& out) = 0;
  /// Opens a file for writing at its end, creating it when missing.
  virtual bool append(const char* dosPath, FileMode mode, OutFile& out) = 0;
  /// Names of the regular, non-hidden files of the current directory, in no set order.
  virtual std::vector<std::string> listFiles() = 0;
  /// Deletes a file; false when it is not there or cannot be deleted.
  virtual bool removeFile(const char* dosPath) = 0;
  /// Renames a file over another in one step (see host::replaceFile).
  virtual bool replaceFile(const char* fromDosPath, const char* toDosPath) = 0;
  /// True when a regular file stands at the path.
  virtual bool isRegularFile(const char* dosPath) = 0;
  /// True when a directory stands at the path.
  virtual bool isDirectory(const char* dosPath) = 0;
};

/// The disk, through InFile, OutFile and the services of fs.h.
struct RealFileSystem : FileSystem {
  bool openIn(const char* dosPath, FileMode mode, InFile& in) override;
  bool create(const char* dosPath, FileMode mode, OutFile& out) override;
  bool createNew(const char* dosPath, FileMode mode, OutFile& out) override;
  bool append(const char* dosPath, FileMode mode, OutFile& out) override;
  std::vector<std::string> listFiles() override;
  bool removeFile(const char* dosPath) override;
  bool replaceFile(const char* fromDosPath, const char* toDosPath) override;
  bool isRegularFile(const char* dosPath) override;
  bool isDirectory(const char* dosPath) override;
};

/// The one disk the programs use.
RealFileSystem& realFileSystem();

/// One directory of files in memory. Paths are names compared with ASCII letters
/// case-insensitively, and a name made in another case replaces the entry of that name, which
/// keeps its spelling, as on the disk. A file being read or written must not be removed or
/// renamed meanwhile.
class MemoryFileSystem : public FileSystem {
 public:
  bool openIn(const char* dosPath, FileMode mode, InFile& in) override;
  bool create(const char* dosPath, FileMode mode, OutFile& out) override;
  bool createNew(const char* dosPath, FileMode mode, OutFile& out) override;
  bool append(const char* dosPath, FileMode mode, OutFile& out) override;
  std::vector<std::string> listFiles() override;
  bool removeFile(const char* dosPath) override;
  bool replaceFile(const char* fromDosPath, const char* toDosPath) override;
  bool isRegularFile(const char* dosPath) override;
  bool isDirectory(const char* dosPath) override;

  /// Puts a file holding `bytes` at the name, replacing one there.
  void put(std::string_view name, std::string_view bytes);
  /// The bytes of the file at the name; null when there is none.
  const std::string* find(std::string_view name) const;
  /// The bytes of the file at the name; empty when there is none.
  std::string bytes(std::string_view name) const;
  /// Makes the name stand for a directory: opening or creating a file there fails.
  void putDirectory(std::string_view name);
  /// Removes every file and directory. The room they took is kept for the files made next,
  /// so that a directory emptied and filled again and again allocates nothing once warm.
  void clear();
  /// Calls visit(name, bytes) for every file, hidden ones too, in no set order, without the
  /// copies listFiles makes.
  template <class Visit>
  void visitFiles(Visit&& visit) const {
    for (const auto& e : entries_)
      if (used(*e) && !e->directory) visit(e->name, e->bytes);
  }

 private:
  struct Entry {
    std::string name;  // as first spelled
    std::string key;   // the name in upper case, under which slotOf_ finds the entry
    std::string bytes;
    bool directory = false;
    uint64_t round = 0;   // the file is there while this is round_
    bool listed = false;  // in freeSlots_
  };
  bool used(const Entry& e) const { return e.round == round_; }
  Entry* entry(std::string_view name);
  const Entry* entry(std::string_view name) const;
  Entry& made(std::string_view name);
  void release(size_t slot);

  // Each entry stays in place as others are added: an open OutFile writes into one.
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<std::string, size_t> slotOf_;
  // Since clear() every slot from nextUnused_ on is free but for those taken again under
  // their old name; removed files' slots are listed in freeSlots_, which may hold such too.
  uint64_t round_ = 1;
  size_t nextUnused_ = 0;
  std::vector<size_t> freeSlots_;
};

}  // namespace host
