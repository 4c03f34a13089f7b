#pragma once

#include "common/frame.h"
#include "host/file_system.h"

/// The whole DORPACK run over `files`, archiving with `tools`; gives the exit status.
int runDorpack(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv);
