#pragma once

#include "common/frame.h"
#include "host/file_system.h"

/// The whole DORPOST run over `files`, archiving with `tools`; gives the exit status.
int runDorpost(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv);
