#include "common/frame.h"

#include <cstring>

#include "host/console.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"

void initFrame(Frame& frame, const ProgramInfo& program, const char* argv0) {
  frame.program = &program;
  frame.screen.console = &host::Console::standard();
  frame.screen.info = &program.screen;
  // A full disk under a file-size limit must show as a failed write, not kill the run.
  host::ignoreFileSizeSignal();
  if (argv0 != nullptr) host::noteProgramName(argv0);
}

int frameMessage(Frame& frame, int status, const char* format, const char* arg) {
  frame.screen.message(format, arg);
  return status;
}

bool answersHelpOrVersion(Frame& frame, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      frame.screen.message(frame.program->usage);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      frame.screen.message("%s\n", frame.program->screen.title);
      return true;
    }
  }
  return false;
}

const char* packerArgument(int argc, char** argv) {
  return argc >= 2 ? argv[1] : nullptr;
}

const char* replyArgument(Frame& frame, int argc, char** argv) {
  const char* fileName = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    bool hostPath = a[0] == '/' && std::strchr(a + 1, '/') != nullptr;
    if (a[0] == '-' || (a[0] == '/' && !hostPath)) {
      for (const char* c = a + 1; *c; ++c) {
        if (*c == 'E' || *c == 'e') frame.echoSwitch = 1;
      }
    } else {
      fileName = a;
    }
  }
  return fileName;
}

int loadConfig(Frame& frame) {
  switch (loadReaderConfig(frame.config, frame.program->fitUserName)) {
    case kConfigLoaded:
      return 0;
    case kConfigDirTooLong:
      return frameMessage(frame, 9, "The directory in KESTDIR is longer than 70 characters\n");
    default:
      return frameMessage(frame, 9, "Error processing the Kestrel configuration file\n");
  }
}

bool checkArgument(Frame& frame, const char* arg) {
  if (std::strlen(arg) <= static_cast<size_t>(kMaxPathLength)) return true;
  frameMessage(frame, 1, "The file name %s is longer than 79 characters\n", arg);
  return false;
}

bool buildPath(Frame& frame, const char* arg, const PathParts& parts, const char* ext,
               std::string& out) {
  out = mergePath(parts.drive, parts.dir, parts.name, ext ? ext : parts.ext);
  std::memcpy(frame.baseName, parts.name, sizeof frame.baseName);
  if (parts.dirTooLong || out.size() > static_cast<size_t>(kMaxPathLength)) {
    frameMessage(frame, 1, "The path made from %s is longer than 79 characters\n", arg);
    return false;
  }
  if (!parts.drive[0] && out[0] != '\\' && out[0] != '/') {
    if (frame.startDir.empty()) frame.startDir = host::currentDir();
    out = fromHostDir(frame.startDir, out);
  }
  return true;
}

bool checkOutputIsNotInput(Frame& frame, const std::string& input, const std::string& output) {
  // Names are looked up without regard to case, so two spellings can name one file.
  if (!host::sameNameIgnoringCase(host::hostPath(input), host::hostPath(output))) return true;
  frameMessage(frame, 1, "The file %s would be overwritten by the output of this run\n",
               input.c_str());
  return false;
}

int enterWork(Frame& frame) {
  frame.startDir = host::currentDir();
  host::makeDir("WORK");
  host::DirLock::Result entered =
      frame.startDir.empty() ? host::DirLock::kFailed : frame.work.lockAndEnter("WORK");
  if (entered == host::DirLock::kBusy)
    return frameMessage(frame, 3, "WORK is in use by another run\n");
  if (entered != host::DirLock::kEntered)
    return frameMessage(frame, 3, "Unable to change to the subdirectory WORK\n");
  // What the archivers were writing when a run was killed; nothing of it is anyone's mail.
  host::removeScratchEntries({".PKZIP-", ".PKUNZIP-"});
  return 0;
}

int abortRun(Frame& frame, int status, std::initializer_list<const char*> scratch) {
  frame.screen.endCount();
  for (const char* name : scratch) host::removeFile(name);
  host::changeToHostDir(frame.startDir);
  frame.work.release();
  return status;
}

int finishRun(Frame& frame) {
  frame.screen.endCount();
  host::changeToHostDir(frame.startDir);
  if (frame.config.removeWork) host::removeDir("WORK");
  frame.work.release();
  return 0;
}
