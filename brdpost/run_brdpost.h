#pragma once

#include "common/frame.h"
#include "host/file_system.h"

/// The whole BRDPOST run over `files`, archiving with `tools`; gives the exit status.
int runBrdpost(host::FileSystem& files, const ArchiverTools& tools, int argc, char** argv);
