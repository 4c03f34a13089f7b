#include "common/frame.h"

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/archiver_choice.h"
#include "common/builtin_archiver.h"
#include "common/command_archiver.h"
#include "common/interrupted.h"
#include "common/text.h"
#include "common/unpack_journal.h"
#include "host/console.h"
#include "host/env.h"
#include "host/fs.h"
#include "host/interrupt.h"
#include "host/path.h"
#include "host/process.h"

namespace {

// The statuses the program handed the frame.
const FrameStatuses& statuses(const Frame& frame) {
  return frame.program->statuses;
}

void initFrame(Frame& frame, const ProgramInfo& program, host::FileSystem& files,
               const char* argv0) {
  frame.program = &program;
  // A closed or broken standard output must neither fail the run nor change what it writes.
  host::makeConsoleBestEffort();
  frame.screen.console = &host::Console::standard();
  frame.screen.info = &program.screen;
  frame.files = &files;
  // A full disk under a file-size limit must show as a failed write, not kill the run.
  host::ignoreFileSizeSignal();
  host::catchInterrupts();
  if (argv0 != nullptr) host::noteProgramName(argv0);
}

// The variables every program reads, one line each.
const char kEnvironmentHelp[] =
    "Environment:\n"
    "  KESTDIR           directory of KESTRL.CFG (unset: the current directory,\n"
    "                    else ~/.config/kestrel-kit)\n"
    "  DOSDRIVE_X        host directory that stands for drive X: (unset: /)\n"
    "  KEST_ARCHIVERS    builtin: pack and unpack in the kit itself; command: run\n"
    "                    PKZIP and PKUNZIP through COMSPEC (unset: builtin, unless\n"
    "                    PATH finds a PKZIP or PKUNZIP before the kit's own)\n"
    "  KEST_ZIP_THREADS  threads the kit's own packing deflates on, at most 6 (unset:\n"
    "                    one a processor, at most 3)\n"
    "  COMSPEC           shell that starts PKZIP and PKUNZIP (unset: /bin/sh)\n"
    "  PATH              where PKZIP and PKUNZIP are found; the kit's own come last\n"
    "  PKUNZIP_LIMIT_MB  most one archive may unpack to, in MiB (default 256)\n";

void printHelp(const ProgramInfo& program) {
  // The same three lines as the manual page's SYNOPSIS and README's usage.
  std::printf("Usage: %s %s\n       %s --help\n       %s --version\n\n%s\n\nOptions:\n%s",
              program.name, program.synopsis, program.name, program.name, program.summary,
              program.options);
  std::printf(
      "  --help            print this help and exit\n"
      "  --version         print the program's and the kit's version and exit\n\n");
  std::printf("%s%s\nSee %s(1).\n", kEnvironmentHelp, program.environment, program.name);
}

// --help and --version, printed on standard output: true when the run ends there, with
// status 0.
bool answersHelpOrVersion(Frame& frame, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      printHelp(*frame.program);
      std::fflush(stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s (Kestrel mail kit %s)\n", frame.program->screen.title, KIT_VERSION);
      std::fflush(stdout);
      return true;
    }
  }
  return false;
}

// What the archivers write in WORK while they work, under names of their own.
void removeArchiverScratch(host::FileSystem& files) {
  files.removeScratchEntries({".PKZIP-", ".PKUNZIP-", ".UNPACKED.new-"});
}

void releaseWork(Frame& frame) {
  host::holdInChildren(-1);
  frame.work.release();
  frame.inWork = false;
}

// Deletes the failure's scratch files in WORK (missing ones silently), puts back the user's
// files the run held, returns to startDir. An interrupted run also removes the files the
// program writes in WORK and the archivers' scratch (the archivers were ended by then), and
// WORK itself when configured and empty; every other file in WORK stays, whoever changed it.
int abortRun(Frame& frame, int status, bool interrupted) {
  frame.screen.endCount();
  for (const std::string& name : frame.scratch) frame.files->removeFile(name.c_str());
  frame.files->putBackAll();
  if (interrupted) {
    removeArchiverScratch(*frame.files);
    if (frame.ownFile != nullptr) {
      for (const std::string& name : frame.files->listFiles())
        if (frame.ownFile(name)) frame.files->removeFile(name.c_str());
    }
  }
  frame.files->changeToHostDir(frame.startDir);
  if (interrupted && frame.config.removeWork) frame.files->removeHostDir("WORK");
  releaseWork(frame);
  return status;
}

// Returns to startDir, removes WORK when configured.
int finishRun(Frame& frame) {
  frame.screen.endCount();
  frame.files->changeToHostDir(frame.startDir);
  if (frame.config.removeWork) frame.files->removeHostDir("WORK");
  releaseWork(frame);
  return statuses(frame).done.value();
}

}  // namespace

int runProgram(const ProgramInfo& program, host::FileSystem& files, const ArchiverTools& tools,
               int argc, char** argv, const std::function<void(Frame&)>& steps) {
  Frame frame;
  initFrame(frame, program, files, argc > 0 ? argv[0] : nullptr);
  if (answersHelpOrVersion(frame, argc, argv)) return program.statuses.done.value();
  // The run goes into WORK; a drive mapped to a relative directory must not follow it there.
  host::anchorDriveMappings(files.currentDir());
  CommandArchiver commands(files, tools.commands);
  BuiltinArchiver builtin(frame, tools.codec, tools.commands);
  try {
    ChosenArchiver archiver(frame, builtin, commands, tools.commands);
    frame.archiver = &archiver;
    steps(frame);
  } catch (const RunFailure& failure) {
    int signal = host::interruptSignal();
    bool interrupted = signal != 0 && failure.status == interruptedStatus(signal);
    if (interrupted)
      frame.screen.message("The run was interrupted by %s\n", host::signalName(signal));
    // Before WORK there is nothing to leave: the current directory never changed.
    return frame.inWork ? abortRun(frame, failure.status, interrupted) : failure.status;
  }
  return finishRun(frame);
}

namespace {

// The letter of a DOS-form path's drive when no DOSDRIVE_X maps it, so that it stands for
// the root; 0 for a path without a drive or with a mapped one.
char unmappedDrive(std::string_view dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(dosPath[0])))
    return 0;
  char variable[] = "DOSDRIVE_X";
  variable[9] = static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
  const char* mapped = host::getEnv(variable);
  return mapped != nullptr && *mapped != '\0' ? 0 : variable[9];
}

// A DOS-form path as the system was asked for it: the host path, from the start directory
// when relative.
std::string hostPathTried(Frame& frame, const std::string& dosPath) {
  return frame.files->hostPathFrom(dosPath);
}

// Why a drive path led where it did when its drive is mapped nowhere: "" when it is.
std::string unmappedDriveNote(const std::string& dosPath) {
  char drive = unmappedDrive(dosPath);
  if (drive == 0) return "";
  return std::string(1, drive) + ": is / here, as DOSDRIVE_" + drive + " is unset";
}

// The directories a new KESTRL.CFG can name: the DOS ones of the README's set-up when drive
// C: is mapped, else host directories, which need no mapping: the start directory.
std::string proposedDirs(Frame& frame) {
  if (unmappedDrive("C:") == 0) return "--packet-dir 'C:\\MAIL' --reply-dir 'C:\\REPLY'";
  std::string here = frame.files->currentDir();
  if (here.empty() || here.size() > sizeof frame.config.packetDir - 1) here = "/home/me/mail";
  const std::string quoted = host::quoteWord(here);
  return "--packet-dir " + quoted + " --reply-dir " + quoted;
}

// The hint of a KESTRL.CFG not found: each path tried as the host path it became, and the
// kestcfg command that makes one.
void hintMissingConfig(Frame& frame, const std::vector<std::string>& tried) {
  const bool kestDir = host::getEnv("KESTDIR") != nullptr;
  std::string places;
  for (size_t i = 0; i < tried.size(); ++i) {
    places += i == 0 ? "" : ", then as ";
    places += hostPathTried(frame, tried[i]) + " (";
    places += i > 0     ? "the user's own"
              : kestDir ? "KESTDIR names its directory"
                        : "KESTDIR is unset: the current directory";
    const std::string note = unmappedDriveNote(tried[i]);
    places += (note.empty() ? "" : "; " + note) + ")";
  }
  // The command as it can be pasted, paths quoted for the shell. When the user's own file
  // was looked for, kestcfg without a file writes that one, which every start directory finds.
  std::string file;
  if (tried.size() == 1) {
    file = host::quoteWord(hostPathTried(frame, tried[0])) + " ";
  }
  hint(frame, "KESTRL.CFG was looked for as %s; make one with: kestcfg %s--name 'YOUR NAME' %s",
       places.c_str(), file.c_str(), proposedDirs(frame).c_str());
}

}  // namespace

void hint(const Frame& frame, const char* format, ...) {
  std::fflush(stdout);  // the hint follows the line of standard output it explains
  std::fprintf(stderr, "%s: ", frame.program->name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void waitingForOtherRuns(const Frame& frame, const std::string& outputPath) {
  hint(frame, "waiting for another run to let go of the directory of %s", outputPath.c_str());
}

bool isLayoutOption(const char* arg) {
  return std::strncmp(arg, "--layout", 8) == 0 && (arg[8] == '\0' || arg[8] == '=');
}

namespace {

// An argument as the shell would take it back: quoted when it holds more than a plain
// file name does, so that names with blanks stay apart on the line.
std::string shownWord(const char* arg) {
  for (const char* c = arg; *c; ++c) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                 std::strchr("_.,/:+=@%-", *c) != nullptr;
    if (!plain) return host::quoteWord(arg);
  }
  return *arg ? arg : "''";
}

// A word such as --verbose is a mistake, never the name of a file: the usage, status 1.
[[noreturn]] void refuseOption(Frame& frame, const char* arg, const char* exampleDir) {
  hint(frame, "%s is no option of %s; give a file of that name with its directory, e.g. %s%s", arg,
       frame.program->name, exampleDir, arg);
  failRun(frame.screen, statuses(frame).usage, frame.program->usage);
}

// One file per run: the arguments beyond the one that counts are named on standard error,
// so that a shell's pattern matching several files does not pass in silence.
void noteIgnored(const Frame& frame, const std::vector<const char*>& ignored,
                 const char* fileName) {
  if (ignored.empty()) return;
  std::string words;
  for (const char* arg : ignored) {
    if (!words.empty()) words += ' ';
    words += shownWord(arg);
  }
  hint(frame, "one file per run: converting %s, ignoring %s", shownWord(fileName).c_str(),
       words.c_str());
}

}  // namespace

const char* packerArgument(Frame& frame, int argc, char** argv) {
  // The packers know no option beside --layout, --help and --version (the last two answered
  // before the run): a word such as -q is a mistake, never the name of a capture.
  const char* fileName = nullptr;
  std::vector<const char*> ignored;
  for (int i = 1; i < argc; ++i) {
    if (isLayoutOption(argv[i])) continue;
    if (argv[i][0] == '-') refuseOption(frame, argv[i], "C:\\MAIL\\");
    if (fileName == nullptr)
      fileName = argv[i];
    else
      ignored.push_back(argv[i]);
  }
  if (fileName == nullptr) failRun(frame.screen, statuses(frame).usage, frame.program->usage);
  noteIgnored(frame, ignored, fileName);
  return fileName;
}

const char* replyArgument(Frame& frame, int argc, char** argv) {
  const char* fileName = nullptr;
  std::vector<const char*> ignored;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    bool hostPath = host::isHostPath(a) && std::strchr(a + 1, host::hostSeparator()) != nullptr;
    // Two dashes and a word make a long option, which these programs know only as --help
    // and --version: --verbose must not turn echo marking on by its letter e.
    if (a[0] == '-' && a[1] == '-' && a[2] != '\0') refuseOption(frame, a, "C:\\REPLY\\");
    // '/' is also the DOS switch character.
    if (a[0] == '-' || (a[0] == '/' && !hostPath)) {
      for (const char* c = a + 1; *c; ++c) {
        if (*c == 'E' || *c == 'e') frame.echoSwitch = true;
      }
    } else {
      if (fileName != nullptr) ignored.push_back(fileName);
      fileName = a;
    }
  }
  if (!fileName) failRun(frame.screen, statuses(frame).usage, frame.program->usage);
  noteIgnored(frame, ignored, fileName);
  return fileName;
}

void loadConfig(Frame& frame) {
  std::vector<std::string> tried;
  switch (loadReaderConfig(*frame.files, frame.config, frame.program->fitUserName, &tried)) {
    case kConfigLoaded:
      return;
    case kConfigDirTooLong:
      failRun(frame.screen, statuses(frame).config,
              "The directory in KESTDIR is longer than 70 characters\n");
    case kConfigNotRead:
      // Not the missing file the hint below is about: the disk failed under it.
      frame.screen.message("Error processing the Kestrel configuration file\n");
      hint(frame, "a read of %s failed", hostPathTried(frame, tried.back()).c_str());
      throw RunFailure{statuses(frame).config.value()};
    default:
      frame.screen.message("Error processing the Kestrel configuration file\n");
      hintMissingConfig(frame, tried);
      throw RunFailure{statuses(frame).config.value()};
  }
}

void checkArgument(Frame& frame, const char* arg) {
  if (std::strlen(arg) > static_cast<size_t>(kMaxPathLength))
    failRun(frame.screen, statuses(frame).usage, "The file name %s is longer than 79 characters\n",
            arg);
}

std::string buildPath(Frame& frame, const char* arg, const PathParts& parts, const char* ext) {
  std::string out = mergePath(parts.drive, parts.dir, parts.name, ext ? ext : parts.ext);
  std::memcpy(frame.baseName, parts.name, sizeof frame.baseName);
  frame.argument = arg;
  // Each message names the limit that was crossed: the directory's buffer, or the path's.
  if (parts.dirTooLong)
    failRun(frame.screen, statuses(frame).usage,
            "The directory in %s is longer than 65 characters\n", arg);
  if (out.size() > static_cast<size_t>(kMaxPathLength))
    failRun(frame.screen, statuses(frame).usage,
            "The path made from %s is longer than 79 characters\n", arg);
  if (!parts.drive[0] && out[0] != '\\' && !host::isHostPath(out)) {
    if (frame.startDir.empty()) frame.startDir = frame.files->currentDir();
    // "./" names the start directory itself: the path printed reads as the shell's.
    size_t here = 0;
    while (out.size() > here + 2 && out[here] == '.' &&
           (out[here + 1] == '/' || out[here + 1] == '\\'))
      here += 2;
    out = fromHostDir(frame.startDir, out.substr(here));
  }
  return out;
}

void checkOutputIsNotInput(Frame& frame, const std::string& input, const std::string& output) {
  // Names are looked up without regard to case, so two spellings can name one file.
  if (frame.files->sameFile(input, output))
    failRun(frame.screen, statuses(frame).usage,
            "The file %s would be overwritten by the output of this run\n", input.c_str());
}

void hintUnmappedDrive(Frame& frame, const std::string& dosPath) {
  const char d = unmappedDrive(dosPath);
  if (d == 0) return;
  hint(frame,
       "%c: is / here, as DOSDRIVE_%c is unset: %s was looked for as %s; set DOSDRIVE_%c to "
       "the directory that stands for %c:",
       d, d, dosPath.c_str(), hostPathTried(frame, dosPath).c_str(), d, d);
}

void hintMissingInput(Frame& frame, const std::string& dosPath) {
  hintUnmappedDrive(frame, dosPath);
  // A name of the host's (verylongname.cap) is cut to a DOS name, which then names another
  // file than the one the user sees.
  const std::string& arg = frame.argument;
  size_t start = arg.find_last_of("/\\");
  start = start != std::string::npos ? start + 1 : arg.size() >= 2 && arg[1] == ':' ? 2 : 0;
  size_t dot = arg.rfind('.');
  size_t length = (dot != std::string::npos && dot > start ? dot : arg.size()) - start;
  if (length > sizeof frame.baseName - 1)
    hint(frame,
         "only the first 8 characters of a name count: %s was looked for as %s; give the "
         "file a name of at most 8 characters before its extension",
         arg.c_str(), dosPath.c_str());
}

void checkInputExists(Frame& frame, const std::string& path, ExitStatus status) {
  if (frame.files->findFirst(path.c_str())) return;
  frame.screen.message("File %s cannot be found\n", path.c_str());
  hintMissingInput(frame, path);
  throw RunFailure{status.value()};
}

void enterWork(Frame& frame) {
  frame.startDir = frame.files->currentDir();
  // Only the directory spelled WORK is the scratch directory: a `work` or `Work` beside it,
  // or listed in its place on a disk that ignores letter case, is the user's own, and is never
  // entered, packed or removed.
  host::DirLock::Result entered = frame.startDir.empty()
                                      ? host::DirLock::kFailed
                                      : frame.files->lockAndEnter("WORK", frame.work);
  // The archivers of a run that was just killed end with it, but not at the same instant, and
  // hold the lock until they are gone: a busy WORK is tried again for half a second before it
  // counts as another run's.
  for (int tries = 0; entered == host::DirLock::kBusy && tries < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopIfInterrupted();
    entered = frame.files->lockAndEnter("WORK", frame.work);
  }
  if (entered == host::DirLock::kBusy)
    failRun(frame.screen, statuses(frame).work, "WORK is in use by another run\n");
  // On a disk that ignores letter case, the user's `work` answers to WORK: it is theirs.
  if (entered == host::DirLock::kTaken) {
    std::string folder = frame.startDir;
    if (folder.back() != host::hostSeparator()) folder += host::hostSeparator();
    folder += frame.work.taken;
    std::string line = "Your folder %s stands where WORK would go: rename it, or start ";
    line += frame.program->name;
    line += " from another directory\n";
    failRun(frame.screen, statuses(frame).work, line.c_str(), folder.c_str());
  }
  if (entered != host::DirLock::kEntered) {
    frame.screen.message("Unable to change to the subdirectory WORK\n");
    hint(frame, "WORK cannot be made or entered in %s: %s",
         frame.startDir.empty() ? "the current directory" : frame.startDir.c_str(),
         frame.startDir.empty() ? "its path cannot be read" : std::strerror(frame.work.failure));
    throw RunFailure{statuses(frame).work.value()};
  }
  frame.inWork = true;
  host::holdInChildren(frame.work.fd());
  // What a killed run unpacked goes first, then what it held of the user's goes back; what
  // the archivers were writing when a run was killed is nobody's mail.
  clearKilledUnpacking(*frame.files);
  frame.files->putBackAll();
  removeArchiverScratch(*frame.files);
  stopIfInterrupted();
}
