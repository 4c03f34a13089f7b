#pragma once

#include "common/command.h"
#include "host/file_system.h"

/// The whole DORPACK run over `files`, with the archivers `runner` starts; gives the exit status.
int runDorpack(host::FileSystem& files, CommandRunner& runner, int argc, char** argv);
