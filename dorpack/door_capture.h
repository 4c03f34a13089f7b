// Door capture text (<name>.TXT) to QWK packet files.
#pragma once

#include "common/screen.h"
#include "host/file.h"

/// Converts the capture, opened as raw bytes, into packet files in the current directory.
/// Failures print their message and throw RunFailure.
void convertDoorCapture(host::InFile& capture, const char* baseName, const char* userName,
                        Screen& screen);
