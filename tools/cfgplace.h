// Which KESTRL.CFG kestcfg works on when it is given none: the one the programs read.
#pragma once

#include <string>

/// The file the programs would read, as a host path: KESTDIR's when it is set; else the
/// start directory's when one stands there; else the user's own
/// (~/.config/kestrel-kit/KESTRL.CFG), whose missing directories are made (mode 0700) when
/// `make` is set. False with `error` when there is none to name (KESTDIR too long, no home).
bool defaultCfgPath(bool make, std::string& path, std::string* error);
