// Creating and showing the fields of KESTRL.CFG that the kit reads.
#pragma once

#include <optional>
#include <string>

/// Fields to set; an absent one keeps the bytes the file has.
struct CfgFields {
  std::optional<std::string> userName;   ///< at most 25 characters
  std::optional<std::string> packetDir;  ///< at most 63 characters
  std::optional<std::string> replyDir;   ///< at most 63 characters
  std::optional<int> removeWork;         ///< 16-bit value
};

/// Sets the given fields in `path`, creating an 843-byte file of NULs when there is none
/// (`made` then tells so). No other byte of an existing file changes. Edits of one
/// directory's files by other runs wait for each other, so none is lost.
bool writeCfgFields(const std::string& path, const CfgFields& fields, std::string* error,
                    bool* made = nullptr);

/// Reads the four fields as the programs do; false when the file cannot be read.
bool readCfgFields(const std::string& path, CfgFields& fields, std::string* error);
