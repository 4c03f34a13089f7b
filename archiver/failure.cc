#include "archiver/failure.h"

#include <cstdarg>
#include <cstdio>

namespace archiver {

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

}  // namespace archiver
