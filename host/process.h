// The command interpreter.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// `text` quoted as one word for the interpreter (POSIX: single quotes, a quote written '\'').
std::string quoteWord(std::string_view text);

/// Runs `commandLine` as `<interpreter> -c <commandLine>` and waits for it. The interpreter is
/// $COMSPEC when set and not empty, else /bin/sh. Gives -1 when it cannot be started, else 0,
/// whatever status it ended with.
int runInterpreter(const std::string& commandLine);

/// Makes writes past a file-size limit fail with an error instead of ending the process.
void ignoreFileSizeSignal();

}  // namespace host
