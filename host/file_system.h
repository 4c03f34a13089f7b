// What the conversions do with files, on the disk or in memory.
#pragma once

#include <string>
#include <vector>

#include "host/file.h"

namespace host {

/// The file services a conversion uses: the programs hand it the disk, tests and fuzz
/// targets their own (testing/memory_file_system.h). Paths are DOS-form.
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

}  // namespace host
