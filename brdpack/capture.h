// Board capture (.CAP) to QWK packet files.
#pragma once

#include "common/screen.h"
#include "host/file.h"
#include "host/file_system.h"
#include "packet/packet_writer.h"

/// Opens the capture (status 5 when it cannot be opened) and converts it into packet files
/// in the current directory of `files`. Failures print their message and throw RunFailure.
void convertCapture(const char* capturePath, const char* baseName, const char* userName,
                    Screen& screen, host::FileSystem& files,
                    QwkLayout layout = QwkLayout::kKestrel);

/// The conversion on a capture already opened in text mode; `capturePath` is for messages.
/// Memory stays within `limits` whatever the capture holds.
void convertCaptureStream(host::InFile& capture, const char* capturePath, const char* baseName,
                          const char* userName, Screen& screen, host::FileSystem& files,
                          const PacketLimits& limits = PacketLimits(),
                          QwkLayout layout = QwkLayout::kKestrel);
