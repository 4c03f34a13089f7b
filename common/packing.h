// The archiving of a run, asked of the frame's archiver from here alone: unpacking a packet
// into WORK, and packing WORK into the packet. The conversions only read and write the files
// of WORK.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "common/frame.h"
#include "common/unpacked_files.h"

/// Unpacks `archive` into WORK with the frame's archiver, or only `member` of it when one is
/// given, and notes in `unpacked` what it wrote (see UnpackedFiles). Fails with `failed` and
/// "Error unZIPping the file %s" when the archiver cannot be started (the interpreter does not
/// start, the line is too long). An archive whose directory cannot be read, or a WORK that
/// cannot be read or hold the journal, is not unpacked at all (one line on standard error says
/// why). What is missing or damaged is found by the archiver's notWhole and the readers of the
/// unpacked files.
void unpackIntoWork(Frame& frame, UnpackedFiles& unpacked, const std::string& archive,
                    ExitStatus failed, const char* member = nullptr);

/// Packs every file of WORK with the frame's archiver into a scratch packet beside the packet,
/// which then replaces the packet whole. The files for which `runsOwn` does not hold are the
/// user's: each is kept (see FileSystem::keepFile) while the archiver moves it and is back in
/// WORK after a failure; one that cannot be read is left out and stays in WORK, named in one
/// line once the packet is built. Fails with `failed` and "Error ZIPping the file %s" when the
/// scratch packet does not hold exactly the files handed to the archiver, at their sizes, a
/// packet file is still in WORK, or the replacing fails, leaving an earlier packet as it was.
void packWork(Frame& frame, const std::string& packetPath, ExitStatus failed,
              const std::function<bool(std::string_view name)>& runsOwn);
