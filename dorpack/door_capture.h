// Door capture text (<name>.TXT) to QWK packet files.
#pragma once

#include "common/screen.h"
#include "host/file.h"
#include "host/file_system.h"
#include "packet/packet_writer.h"

/// Converts the capture, opened as raw bytes, into packet files in the current directory of
/// `files`. Failures print their message and throw RunFailure. Memory stays within `limits`
/// whatever the capture holds.
void convertDoorCapture(host::InFile& capture, const char* baseName, const char* userName,
                        Screen& screen, host::FileSystem& files,
                        const PacketLimits& limits = PacketLimits(),
                        QwkLayout layout = QwkLayout::kKestrel);
