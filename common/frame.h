// The run frame shared by the four programs: arguments, configuration, paths, WORK, exit.
#pragma once

#include <initializer_list>
#include <string>

#include "common/config.h"
#include "common/paths.h"
#include "common/screen.h"
#include "host/dir_lock.h"

/// One program's fixed texts.
struct ProgramInfo {
  const char* name;   ///< "BRDPACK"
  const char* usage;  ///< the usage message
  ScreenInfo screen;
  bool fitUserName;  ///< packet builders hold the user name as 25 characters
};

/// State of one run.
struct Frame {
  const ProgramInfo* program = nullptr;
  ReaderConfig config;
  std::string startDir;
  char baseName[9] = {};
  int echoSwitch = 0;
  Screen screen;
  host::DirLock work;  ///< held from enterWork to the end of the run
};

/// Sets up a frame for the program on the standard console; `argv0` helps find the kit's own
/// directory where the system cannot tell the running executable.
void initFrame(Frame& frame, const ProgramInfo& program, const char* argv0);

/// Handles --help (the usage) and --version (the banner's first line), printed on standard
/// output: gives true when the run ends there, with status 0.
bool answersHelpOrVersion(Frame& frame, int argc, char** argv);

/// Takes the file name argument of a packet builder (the first one); nullptr when none.
const char* packerArgument(int argc, char** argv);
/// Scans the reply converters' arguments: switches set echoSwitch; the last file name counts.
/// An argument starting with '/' that holds a further '/' is a host path, not a switch.
const char* replyArgument(Frame& frame, int argc, char** argv);

/// Refuses (status 1, after printing why) a file name argument over 79 characters.
bool checkArgument(Frame& frame, const char* arg);

/// Loads KESTRL.CFG; on failure prints the message and gives its status (else 0).
int loadConfig(Frame& frame);

/// Resolves the argument and builds a path from the resolution's drive and directory, the
/// base name and `ext` (nullptr: the resolved extension). Sets baseName. Gives false, after
/// printing why, when the path would not fit its buffer. A path that is still relative (no
/// drive, no directory from the root) is taken from the start directory, so that the file the
/// existence tests find is the one opened and unpacked from inside WORK.
bool buildPath(Frame& frame, const char* arg, const PathParts& parts, const char* ext,
               std::string& out);

/// Refuses (status 1, after printing why) a run whose output path names one of its input
/// files: the output would destroy the input, and a failed run would leave neither.
bool checkOutputIsNotInput(Frame& frame, const std::string& input, const std::string& output);

/// Remembers startDir, creates WORK, locks it against other runs and enters it, then removes
/// the scratch a killed run left there. Gives 0, or 3 after printing why.
int enterWork(Frame& frame);

/// Deletes the named files (missing ones silently), returns to startDir, gives `status`.
int abortRun(Frame& frame, int status, std::initializer_list<const char*> scratch = {});

/// Packs every file of WORK with PKZIP into a scratch packet beside the packet, which then
/// replaces the packet whole; then finishRun. When the scratch packet is missing afterwards,
/// a packet file is still in WORK, or the replacing fails, prints so and gives 4 (abortRun),
/// leaving an earlier packet as it was.
int packWork(Frame& frame, const std::string& packetPath,
             std::initializer_list<const char*> scratch = {});

/// Returns to startDir, removes WORK when configured, gives 0.
int finishRun(Frame& frame);

/// Prints a message that a status of the frame itself goes with and gives the status.
int frameMessage(Frame& frame, int status, const char* format, const char* arg = nullptr);
