#include "archiver/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/process.h"

namespace archiver {

// Holds the pointer, not a copy: the text must outlive every later message, as a literal does.
static const char* programName = "archiver";

void setProgramName(const char* name) {
  programName = name;
}

static void writeLine(const char* format, va_list args) {
  std::fprintf(stderr, "%s: ", programName);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

void fail(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
  throw Failure{status};
}

void warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

int runArchiver(const char* name, int (*run)(int argc, char** argv), int argc, char** argv) {
  setProgramName(name);
  try {
    // Started by the interpreter that a run started: when that ends, so does this, and with it
    // zip or unzip (host::Child ends its children with it). A run killed between the
    // interpreter's fork and this point is caught here, before anything is touched.
    if (!host::stayWithRun()) fail(kRunGoneStatus, "the run that started it has ended");
    return run(argc, argv);
  } catch (const Failure& f) {
    return f.status;
  }
}

}  // namespace archiver
