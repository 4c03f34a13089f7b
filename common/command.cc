#include "common/command.h"

#include <cstring>
#include <string>

#include "common/interrupted.h"
#include "host/env.h"
#include "host/path.h"
#include "host/process.h"
#include "zip/system_unpacker.h"

// The DOS command tail holds 128 bytes less the switch, the letter c, a space, the length
// byte and the closing CR.
constexpr size_t kMaxCommandLine = 123;

int InterpreterRunner::run(const char* verb, const char* dosPath, const char* tail) {
  std::string line = verb;
  line += ' ';
  line += host::quoteWord(host::hostPath(dosPath));
  line += tail;
  return host::runInterpreter(line);
}

std::string InterpreterRunner::foreignProgram(const char* name) {
  const std::string& own = host::privateDir();
  std::string found =
      host::locateProgram(name, host::commandSearchPath(host::getEnv("PATH"), own).c_str());
  if (found.empty() ||
      (!own.empty() && found == host::locateProgram((own + "/" + name).c_str(), nullptr)))
    return {};
  return found;
}

std::unique_ptr<zip::OtherUnpacker> InterpreterRunner::otherUnpacker(const std::string& archive) {
  return zip::systemUnpacker(archive, host::getEnv("PATH"));
}

InterpreterRunner& interpreterRunner() {
  static InterpreterRunner runner;
  return runner;
}

int16_t runCommand(CommandRunner& runner, const char* verb, const char* path, const char* tail) {
  if (std::strlen(verb) + 1 + std::strlen(path) + std::strlen(tail) > kMaxCommandLine) return -1;
  // No archiver starts after an interrupt, and one that an interrupt ended was not done.
  stopIfInterrupted();
  int16_t started = static_cast<int16_t>(runner.run(verb, path, tail));
  stopIfInterrupted();
  return started;
}
