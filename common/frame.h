// The run frame shared by the four programs: arguments, configuration, paths, WORK, exit.
//
// Every failure below the frame travels one way: its message is printed and RunFailure is
// thrown (failRun). runProgram catches it, leaves WORK as the failure requires and gives the
// status, so that every step of a run is a plain call and the process ends only in main. The
// frame's own failures end with the statuses the program hands it (ProgramInfo::statuses).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/archiver.h"
#include "common/command.h"
#include "common/config.h"
#include "common/exit_status.h"
#include "common/paths.h"
#include "common/screen.h"
#include "host/dir_lock.h"
#include "host/file_system.h"
#include "host/fs.h"
#include "zip/codec.h"

/// One program's fixed texts.
struct ProgramInfo {
  const char* name;        ///< "BRDPACK"
  FrameStatuses statuses;  ///< from the program's status enum
  const char* usage;       ///< the usage message of a run without a file name
  const char* synopsis;    ///< what follows the name in --help's usage, as the manual has it
  ScreenInfo screen;
  bool fitUserName;              ///< packet builders hold the user name as 25 characters
  const char* summary;           ///< what the program does, for --help
  const char* options;           ///< --help's lines for the program's own options ("" for none)
  const char* environment = "";  ///< --help's lines for variables of the program's own
};

/// State of one run.
struct Frame {
  const ProgramInfo* program = nullptr;
  ReaderConfig config;
  std::string startDir;
  char baseName[9] = {};
  std::string argument;  ///< the file argument baseName was taken from
  bool echoSwitch = false;
  Screen screen;
  host::FileSystem* files = nullptr;  ///< the files of the run, WORK's among them
  Archiver* archiver = nullptr;       ///< packs WORK and unpacks into it
  host::DirLock work;                 ///< held from enterWork to the end of the run
  bool inWork = false;                ///< enterWork entered WORK
  std::vector<std::string> scratch;   ///< files in WORK that a failure deletes
  /// The names of the files the program itself writes in WORK (the packet files), which an
  /// interrupted run removes; every other file there stays. Null: none.
  bool (*ownFile)(std::string_view name) = nullptr;
};

/// What a run archives with: the programs hand in the interpreter and the system's zlib, tests
/// and fuzz targets archivers and codecs of their own.
struct ArchiverTools {
  CommandRunner& commands;  ///< starts PKZIP and PKUNZIP when the run takes the commands
  const zip::Codec& codec;  ///< deflates and inflates for the kit's own archiver
};

/// Runs one program over `files` (KESTRL.CFG, the existence tests, WORK and every file of the
/// run) with the archiver chosen from `tools` (see ChosenArchiver): sets up the frame on the
/// standard console, answers --help and --version, then runs `steps`. Gives statuses.done after
/// finishRun when they return, or the status of the RunFailure they throw, after abortRun once WORK
/// was entered. An interrupt (SIGINT, SIGTERM, SIGHUP) stops the steps at their next check: one
/// line says so, what the run made in WORK is removed (files the run found there stay), and the
/// status is 128 + the signal.
int runProgram(const ProgramInfo& program, host::FileSystem& files, const ArchiverTools& tools,
               int argc, char** argv, const std::function<void(Frame&)>& steps);

/// Writes one line "NAME: text" on standard error: a hint beside a message of standard output,
/// which stays as it is.
void hint(const Frame& frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// The hint of a run that stands still until other processes let go of the directory of
/// `outputPath` (see host::ScratchBeside::waiting).
void waitingForOtherRuns(const Frame& frame, const std::string& outputPath);

/// Takes the file name argument of a packet builder (the first one that is not a --layout
/// option); fails with the usage (statuses.usage) when there is none, or when an argument
/// begins with '-' and is no option the packers know (a file so named is given with its
/// directory). Further file names are named on standard error as ignored.
const char* packerArgument(Frame& frame, int argc, char** argv);
/// True for the packers' "--layout" and "--layout=WORD".
bool isLayoutOption(const char* arg);
/// Scans the reply converters' arguments: switches set echoSwitch; the last file name counts,
/// the earlier ones are named on standard error as ignored; fails with the usage
/// (statuses.usage) when there is none, or for a long option ("--word") other than --help
/// and --version. An argument starting with '/' that holds a further '/' is a host path, not
/// a switch.
const char* replyArgument(Frame& frame, int argc, char** argv);

/// Refuses (statuses.usage) a file name argument over 79 characters.
void checkArgument(Frame& frame, const char* arg);

/// Loads KESTRL.CFG from the run's files; fails with statuses.config.
void loadConfig(Frame& frame);

/// Resolves the argument and builds a path from the resolution's drive and directory, the
/// base name and `ext` (nullptr: the resolved extension). Sets baseName. Fails
/// (statuses.usage) when the directory (65) or the path (79) would not fit its buffer, with a
/// line naming that limit. A path that is still relative (no
/// drive, no directory from the root) is taken from the start directory, so that the file the
/// existence tests find is the one opened and unpacked from inside WORK.
std::string buildPath(Frame& frame, const char* arg, const PathParts& parts, const char* ext);

/// Refuses (statuses.usage) a run whose output path names one of its input files: the output
/// would destroy the input, and a failed run would leave neither.
void checkOutputIsNotInput(Frame& frame, const std::string& input, const std::string& output);

/// When `dosPath` reached the disk through a drive that no DOSDRIVE_X maps (so the root),
/// writes a hint naming the host path tried and the variable that would move it.
void hintUnmappedDrive(Frame& frame, const std::string& dosPath);

/// When the input `dosPath` is not found: hintUnmappedDrive's hint, and one saying that the
/// argument's name was cut to 8 characters when it was longer.
void hintMissingInput(Frame& frame, const std::string& dosPath);

/// Fails with `status` and "File %s cannot be found" when no file of the run matches the path,
/// with hintMissingInput's hints.
void checkInputExists(Frame& frame, const std::string& path, ExitStatus status);

/// Remembers startDir, creates WORK, locks it against other runs and enters it, then sets
/// right what a killed run left there: the user's files it held are put back, and its
/// scratch removed. Fails with statuses.work. The archivers the run starts keep the lock, so
/// that no new run takes WORK while one of them still lives.
void enterWork(Frame& frame);
