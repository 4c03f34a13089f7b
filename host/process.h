// The command interpreter.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// `text` quoted as one word for the interpreter (POSIX: single quotes, a quote written '\'').
std::string quoteWord(std::string_view text);

/// Runs `commandLine` as `<interpreter> -c <commandLine>` and waits for it. The interpreter is
/// $COMSPEC when set and not empty, else /bin/sh. The command's PATH is this process's with
/// privateDir() added as its last entry. Gives -1 when it cannot be started, else 0, whatever
/// status it ended with.
int runInterpreter(const std::string& commandLine);

/// The kit's private directory, where the archiver stand-ins are found: privateDirFor() of the
/// running executable (from /proc/self/exe, else from noteProgramName()). Empty when the
/// executable cannot be found.
const std::string& privateDir();

/// For an executable at the absolute, resolved path PREFIX/bin/prog: PREFIX/lib/kestrel-kit
/// when that directory exists (an installed kit), else PREFIX/bin (the build tree, where the
/// stand-ins sit beside the programs). Empty for an empty or relative path.
std::string privateDirFor(const std::string& executable);

/// Remembers the program's own path from argv[0], for systems without /proc/self/exe. Call it
/// in the start directory, before PATH changes.
void noteProgramName(const char* argv0);

/// The resolved path of the program that argv[0] names: a path holding '/' as it stands,
/// otherwise the first executable file of that name on `searchPath` (nullptr: the system's
/// default). Empty when there is none.
std::string locateProgram(const char* argv0, const char* searchPath);

/// `path` (nullptr: the system's default search path) with `dir` as its last entry; `path`
/// alone when `dir` is empty or holds a ':'.
std::string commandSearchPath(const char* path, const std::string& dir);

/// Makes writes past a file-size limit fail with an error instead of ending the process.
void ignoreFileSizeSignal();

}  // namespace host
