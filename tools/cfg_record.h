// The four fields of KESTRL.CFG's bytes, apart from how each system reads and replaces the
// file.
#pragma once

#include <string>
#include <vector>

#include "tools/cfgfile.h"

/// Sets the given fields in `bytes`, first made the record's size with NULs when shorter (a
/// new file); false with `error` set when a text is longer than its field.
bool setCfgFields(std::vector<unsigned char>& bytes, const CfgFields& fields, std::string* error);

/// The four fields as the programs read them; what lies past a short file's end reads as NULs.
CfgFields cfgFieldsOf(std::vector<unsigned char> bytes);
