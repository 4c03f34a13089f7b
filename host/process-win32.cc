// Child processes on Windows: CreateProcessW with the standard handles set up explicitly and
// no other handle inherited, each child in a job object that ends everything it started when
// the job goes; the command interpreter (cmd.exe) as one such child.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/env.h"
#include "host/interrupt.h"
#include "host/process.h"
#include "host/wide-win32.h"

namespace host {
namespace {

// Where an installed kit keeps the archiver stand-ins, relative to the prefix.
constexpr const char* kPrivateSubdir = "\\lib\\kestrel-kit";
constexpr size_t kMaxErrorLine = 300;
// How often a wait looks for an interrupt: the console's handler runs on a thread of its own.
constexpr DWORD kWaitStepMs = 20;

// What a started child holds beyond the fields of Child: its process and job, and the thread
// that reads its captured standard error.
struct Running {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  std::thread errors;
  std::string firstError;
};

std::map<int, std::unique_ptr<Running>>& running() {
  static std::map<int, std::unique_ptr<Running>> children;
  return children;
}

// What argv[0] said and where it was said, kept as text: the lookup waits until privateDir()
// needs it, which a run in memory never does.
struct NotedProgram {
  std::string argv0, searchPath, startDir;
};

NotedProgram& notedProgram() {
  static NotedProgram noted;
  return noted;
}

bool isAbsolute(std::string_view path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         path.rfind("\\\\", 0) == 0;
}

// `path` as seen from the directory `base` (empty: the current one).
std::string fromBase(const std::string& base, const std::string& path) {
  return base.empty() || isAbsolute(path) ? path : base + "\\" + path;
}

int& heldInChildren() {
  static int fd = -1;
  return fd;
}

std::string lastErrorText(DWORD error) {
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) {
    std::wstring wide(text, n);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.'))
      wide.pop_back();
    if (!narrow(wide, out)) out = "error " + std::to_string(error);
  } else {
    out = "error " + std::to_string(error);
  }
  if (text != nullptr) ::LocalFree(text);
  return out;
}

bool hasDirectory(std::string_view path) {
  return path.find_first_of("\\/:") != std::string_view::npos;
}

bool isExecutableFile(const std::string& path) {
  DWORD a = ::GetFileAttributesW(wideHostPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isDir(const std::string& path) {
  DWORD a = ::GetFileAttributesW(wideHostPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string fullPath(const std::string& path) {
  std::wstring wide = widen(path);
  DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return {};
  full.resize(got);
  std::string out;
  return narrow(full, out) ? out : std::string();
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds a
// blank or a quote, backslashes before a quote doubled.
void appendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string_view variableName(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// This process's environment with `changes` applied, as the block CreateProcessW takes.
std::wstring changedEnvironment(const std::vector<std::string>& changes) {
  auto changed = [&](std::wstring_view name, size_t from) {
    for (size_t i = from; i < changes.size(); ++i) {
      std::wstring n = widen(variableName(changes[i]));
      if (n.size() == name.size() &&
          ::CompareStringOrdinal(n.data(), static_cast<int>(n.size()), name.data(),
                                 static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
        return true;
    }
    return false;
  };
  std::wstring block;
  wchar_t* env = ::GetEnvironmentStringsW();
  for (const wchar_t* e = env; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
    std::wstring_view entry(e);
    // Entries such as "=C:=C:\\dir" hold the current directory of each drive.
    size_t eq = entry.find(L'=', 1);
    if (entry[0] != L'=' && changed(entry.substr(0, eq), 0)) continue;
    block.append(entry);
    block.push_back(L'\0');
  }
  if (env != nullptr) ::FreeEnvironmentStringsW(env);
  for (size_t i = 0; i < changes.size(); ++i) {
    const std::string& c = changes[i];
    if (c.find('=') == std::string::npos || changed(widen(variableName(c)), i + 1)) continue;
    block.append(widen(c));
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// The handle a child's stream is given: inheritable, owned by `owned` when made here.
HANDLE streamHandle(int how, DWORD standard, bool output, HANDLE pipeEnd,
                    std::vector<HANDLE>& owned) {
  HANDLE source = INVALID_HANDLE_VALUE;
  if (how == kPipeStream) return pipeEnd;
  if (how == kNullStream) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE h = ::CreateFileW(L"NUL", output ? GENERIC_WRITE : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) owned.push_back(h);
    return h;
  }
  source = how == kInheritStream ? ::GetStdHandle(standard)
                                 : reinterpret_cast<HANDLE>(::_get_osfhandle(how));
  if (source == nullptr || source == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
    return INVALID_HANDLE_VALUE;
  owned.push_back(copy);
  return copy;
}

// The program argv[0] names on the PATH of the child's environment (never the current
// directory, which a run's WORK is), with ".exe" when it names none.
std::string findProgram(const std::string& name, const std::vector<std::string>& changes) {
  std::string withExe = name;
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos)
    withExe += ".exe";
  if (hasDirectory(name)) return isExecutableFile(withExe) ? withExe : name;
  const char* path = getEnv("PATH");
  std::string search = path != nullptr ? path : "";
  for (const std::string& c : changes)
    if (c.size() > 5 && ::_strnicmp(c.c_str(), "PATH=", 5) == 0) search = c.substr(5);
  return locateProgram(withExe.c_str(), search.c_str());
}

void readErrors(HANDLE pipe, std::string& line) {
  char buffer[4096];
  bool done = false;
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    for (DWORD i = 0; i < n && !done; ++i) {
      char c = buffer[i];
      if (c == '\n' || c == '\r')
        done = !line.empty();
      else if (line.size() < kMaxErrorLine)
        line.push_back(c);
    }
  }
  ::CloseHandle(pipe);
}

}  // namespace

std::string locateProgram(const char* argv0, const char* searchPath, const std::string& base) {
  if (argv0 == nullptr || *argv0 == '\0') return {};
  if (hasDirectory(argv0)) {
    std::string path = fromBase(base, argv0);
    return isExecutableFile(path) ? fullPath(path) : std::string();
  }
  std::string path = searchPath != nullptr ? searchPath : "";
  size_t start = 0;
  for (;;) {
    size_t end = path.find(';', start);
    std::string entry = path.substr(start, end == std::string::npos ? end : end - start);
    // An empty entry is no directory here: the current one is never searched.
    if (!entry.empty()) {
      if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
        entry = entry.substr(1, entry.size() - 2);
      std::string candidate = fromBase(base, entry + (entry.back() == '\\' ? "" : "\\") + argv0);
      if (isExecutableFile(candidate)) return fullPath(candidate);
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

void noteProgramName(const char* argv0) {
  NotedProgram& noted = notedProgram();
  noted.argv0 = argv0;
  const char* path = getEnv("PATH");
  noted.searchPath = path != nullptr ? path : "";
  wchar_t here[MAX_PATH];
  DWORD n = ::GetCurrentDirectoryW(MAX_PATH, here);
  if (n == 0 || n >= MAX_PATH || !narrow(std::wstring_view(here, n), noted.startDir))
    noted.startDir.clear();
}

std::string privateDirFor(const std::string& executable) {
  if (!isAbsolute(executable)) return {};
  std::string bin = parentOf(executable);
  std::string installed = parentOf(bin) + kPrivateSubdir;
  if (isDir(installed)) return installed;
  return bin;
}

const std::string& privateDir() {
  static const std::string dir = [] {
    auto fromNoted = [] {
      const NotedProgram& noted = notedProgram();
      return privateDirFor(
          locateProgram(noted.argv0.c_str(), noted.searchPath.c_str(), noted.startDir));
    };
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
      if (n == 0) return fromNoted();
      if (n < exe.size()) {
        exe.resize(n);
        break;
      }
      exe.resize(exe.size() * 2);
    }
    std::string path;
    return narrow(exe, path) ? privateDirFor(path) : fromNoted();
  }();
  return dir;
}

std::string commandSearchPath(const char* path, const std::string& dir) {
  std::string result = path != nullptr ? path : "";
  if (dir.empty() || dir.find(';') != std::string::npos) return result;
  return result.empty() ? dir : result + ";" + dir;
}

std::string quoteWord(std::string_view text) {
  // Windows names hold no '"'; between quotes cmd.exe takes every other character as it
  // stands but '%', which runInterpreter refuses.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

Child::~Child() {
  if (pid_ > 0) {
    kill();
    wait();
  }
}

bool Child::start(const ChildOptions& options) {
  result_ = ChildResult{};
  errorLineDone_ = false;
  if (options.argv.empty()) {
    result_.firstError = "nothing to run";
    return false;
  }
  const std::string& program = options.argv[0];
  const std::string found = findProgram(program, options.environment);
  if (found.empty()) {
    result_.firstError = "cannot run " + program + ": not found";
    return false;
  }
  std::wstring line;
  appendArgument(line, widen(found));
  // cmd.exe reads what follows /c as it stands, not by the C runtime's rules: the command
  // line it is handed goes in unchanged.
  size_t raw = options.argv.size() == 5 && options.argv[1] == "/d" && options.argv[2] == "/s" &&
                       options.argv[3] == "/c"
                   ? 4
                   : options.argv.size();
  for (size_t i = 1; i < options.argv.size(); ++i) {
    if (i == raw)
      line += L' ' + widen(options.argv[i]);
    else
      appendArgument(line, widen(options.argv[i]));
  }
  std::wstring env = changedEnvironment(options.environment);

  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE outRead = INVALID_HANDLE_VALUE, outWrite = INVALID_HANDLE_VALUE;
  HANDLE errRead = INVALID_HANDLE_VALUE, errWrite = INVALID_HANDLE_VALUE;
  if ((options.out == kPipeStream && !::CreatePipe(&outRead, &outWrite, &sa, 0)) ||
      (options.err == kPipeStream && !::CreatePipe(&errRead, &errWrite, &sa, 0))) {
    result_.firstError = "cannot create a pipe: " + lastErrorText(::GetLastError());
    for (HANDLE h : {outRead, outWrite, errRead, errWrite})
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return false;
  }
  // The reading ends stay here.
  if (outRead != INVALID_HANDLE_VALUE) ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  if (errRead != INVALID_HANDLE_VALUE) ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  std::vector<HANDLE> owned;
  if (outWrite != INVALID_HANDLE_VALUE) owned.push_back(outWrite);
  if (errWrite != INVALID_HANDLE_VALUE) owned.push_back(errWrite);
  HANDLE in = streamHandle(options.in, STD_INPUT_HANDLE, false, INVALID_HANDLE_VALUE, owned);
  HANDLE out = streamHandle(options.out, STD_OUTPUT_HANDLE, true, outWrite, owned);
  HANDLE err = streamHandle(options.err, STD_ERROR_HANDLE, true, errWrite, owned);
  auto closeOwned = [&] {
    for (HANDLE h : owned) ::CloseHandle(h);
    owned.clear();
  };

  // Only the three streams are inherited, never a file the run holds open.
  HANDLE inherit[3];
  int inheritCount = 0;
  for (HANDLE h : {in, out, err}) {
    bool listed = false;
    for (int i = 0; i < inheritCount; ++i) listed = listed || inherit[i] == h;
    if (h != INVALID_HANDLE_VALUE && !listed) inherit[inheritCount++] = h;
  }
  SIZE_T attributeSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
  std::vector<unsigned char> attributeBytes(attributeSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
  bool listReady =
      ::InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize) &&
      (inheritCount == 0 ||
       ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                   inheritCount * sizeof(HANDLE), nullptr, nullptr));
  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = listReady ? attributes : nullptr;

  // Everything the child starts stays in its job, which ends them all when it closes.
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  std::wstring dir = options.dir.empty() ? std::wstring() : wideHostPath(options.dir);
  PROCESS_INFORMATION pi = {};
  std::fflush(stdout);
  std::fflush(stderr);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                (listReady ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                (options.ownGroup ? CREATE_NEW_PROCESS_GROUP : 0);
  BOOL started =
      ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, inheritCount > 0, flags, env.data(),
                       dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
  DWORD startError = ::GetLastError();
  if (listReady) ::DeleteProcThreadAttributeList(attributes);
  closeOwned();
  if (!started) {
    if (outRead != INVALID_HANDLE_VALUE) ::CloseHandle(outRead);
    if (errRead != INVALID_HANDLE_VALUE) ::CloseHandle(errRead);
    if (job != nullptr) ::CloseHandle(job);
    bool badDir = startError == ERROR_DIRECTORY ||
                  (!options.dir.empty() && !isDir(options.dir) &&
                   (startError == ERROR_PATH_NOT_FOUND || startError == ERROR_FILE_NOT_FOUND));
    result_.firstError = (badDir ? "cannot enter " + options.dir : "cannot run " + program) + ": " +
                         lastErrorText(startError);
    return false;
  }
  if (job != nullptr) ::AssignProcessToJobObject(job, pi.hProcess);
  ::ResumeThread(pi.hThread);
  ::CloseHandle(pi.hThread);

  auto state = std::make_unique<Running>();
  state->process = pi.hProcess;
  state->job = job;
  if (errRead != INVALID_HANDLE_VALUE)
    state->errors = std::thread(readErrors, errRead, std::ref(state->firstError));
  pid_ = static_cast<int>(pi.dwProcessId);
  ownGroup_ = options.ownGroup;
  outPipe_ = outRead != INVALID_HANDLE_VALUE
                 ? ::_open_osfhandle(reinterpret_cast<intptr_t>(outRead), _O_RDONLY | _O_BINARY)
                 : -1;
  running()[pid_] = std::move(state);
  return true;
}

std::ptrdiff_t Child::read(void* buffer, size_t size) {
  if (outPipe_ < 0) return -1;
  unsigned want = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
  int n = ::_read(outPipe_, buffer, want);
  // The writer's end closing is the end of the output.
  if (n < 0 && ::GetLastError() == ERROR_BROKEN_PIPE) return 0;
  return n;
}

void Child::kill() {
  auto it = running().find(pid_);
  if (it == running().end()) return;
  // 128 + 9, the status of a child ended by SIGKILL on POSIX.
  if (it->second->job != nullptr)
    ::TerminateJobObject(it->second->job, 137);
  else
    ::TerminateProcess(it->second->process, 137);
}

bool Child::exited(bool block) {
  auto it = running().find(pid_);
  if (it == running().end()) return true;
  return ::WaitForSingleObject(it->second->process, block ? INFINITE : 0) == WAIT_OBJECT_0;
}

void Child::takeErrors() {}

const ChildResult& Child::wait() {
  auto it = running().find(pid_);
  if (pid_ <= 0 || it == running().end()) return result_;
  Running& state = *it->second;
  if (outPipe_ >= 0) ::_close(outPipe_);
  outPipe_ = -1;
  for (;;) {
    if (interruptSignal() != 0) {
      kill();
      ::WaitForSingleObject(state.process, INFINITE);
      break;
    }
    if (::WaitForSingleObject(state.process, kWaitStepMs) == WAIT_OBJECT_0) break;
  }
  // Nothing the child started outlives it.
  if (state.job != nullptr) ::TerminateJobObject(state.job, 137);
  DWORD code = 0;
  ::GetExitCodeProcess(state.process, &code);
  if (state.errors.joinable()) state.errors.join();
  if (!state.firstError.empty()) result_.firstError = state.firstError;
  ::CloseHandle(state.process);
  if (state.job != nullptr) ::CloseHandle(state.job);
  running().erase(it);
  pid_ = -1;
  result_.status = static_cast<int>(code);
  return result_;
}

ChildResult runChild(const ChildOptions& options) {
  Child child;
  if (!child.start(options)) return child.result();
  return child.wait();
}

int runInterpreter(const std::string& commandLine) {
  // cmd.exe expands %NAME% even between quotes: a line holding '%' could do what its words
  // do not say, so it is never run.
  if (commandLine.find('%') != std::string::npos) return -1;
  const char* comspec = getEnv("COMSPEC");
  const char* root = getEnv("SystemRoot");
  std::string interpreter = comspec != nullptr && *comspec != '\0' ? comspec
                            : root != nullptr ? std::string(root) + "\\System32\\cmd.exe"
                                              : std::string("C:\\Windows\\System32\\cmd.exe");
  ChildOptions options;
  // /d: no AutoRun commands of the registry; /s: the line between the outer quotes as it is.
  options.argv = {interpreter, "/d", "/s", "/c", quoteWord(commandLine)};
  // The private directory last on PATH, and the current directory (WORK, which holds what
  // packets brought) never searched for a program.
  options.environment = {"PATH=" + commandSearchPath(getEnv("PATH"), privateDir()),
                         "NoDefaultCurrentDirectoryInExePath=1"};
  options.ownGroup = true;
  options.in = kNullStream;
  options.out = options.err = kInheritStream;
  return runChild(options).status < 0 ? -1 : 0;
}

bool stayWithRun() {
  // A child of a run lives in the run's job, which ends it with the run.
  return true;
}

void holdInChildren(int fd) {
  heldInChildren() = fd;
}

void ignoreFileSizeSignal() {}

}  // namespace host
