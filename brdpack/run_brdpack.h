#pragma once

#include "common/command.h"
#include "host/file_system.h"

/// The whole BRDPACK run over `files`, with the archivers `runner` starts; gives the exit status.
int runBrdpack(host::FileSystem& files, CommandRunner& runner, int argc, char** argv);
