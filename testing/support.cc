#include "testing/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/cfgfile.h"

namespace kit_testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kit-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable before removal.
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

std::string fullDiskFor(const std::string& pattern) {
  return "KIT_FULL_DISK=" + pattern;
}

std::string TempDir::operator/(std::string_view name) const {
  return path + "/" + std::string(name);
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::string("<missing ") + path + ">";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool pathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void makeDirs(const std::string& path) {
  fs::create_directories(path);
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string binDir() {
  return KIT_BIN_DIR;
}
std::string sourceDir() {
  return KIT_SOURCE_DIR;
}

Running start(const std::string& dir, const std::vector<std::string>& argv,
              const std::vector<std::string>& env) {
  // Output goes to files, so that a chatty program can never block on a full pipe.
  Running running;
  running.capture = std::make_unique<TempDir>();
  int out =
      open((*running.capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err =
      open((*running.capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || err < 0) throw std::runtime_error("cannot create the output files");
  host::ChildOptions options;
  options.argv = argv;
  const char* path = std::getenv("PATH");
  options.environment = {"PATH=" + binDir() + ":" + (path ? path : "/usr/bin:/bin")};
  options.environment.insert(options.environment.end(), env.begin(), env.end());
  options.dir = dir;
  options.out = out;
  options.err = err;
  // A group of its own, so that a test can kill the program with every child it started.
  options.ownGroup = true;
  running.child = std::make_unique<host::Child>();
  bool started = running.child->start(options);
  close(out);
  close(err);
  // A test whose program cannot even start has nothing to check.
  if (!started) throw std::runtime_error(running.child->result().firstError);
  running.pid = running.child->pid();
  return running;
}

RunResult finish(Running& running) {
  RunResult r;
  r.status = running.child->wait().status;
  r.out = readFile(*running.capture / "out");
  r.err = readFile(*running.capture / "err");
  return r;
}

RunResult run(const std::string& dir, const std::vector<std::string>& argv,
              const std::vector<std::string>& env) {
  Running running = start(dir, argv, env);
  return finish(running);
}

void writeReaderConfig(const std::string& path, std::string_view userName,
                       std::string_view packetDir, std::string_view replyDir, int removeWork) {
  CfgFields f;
  f.userName = std::string(userName);
  f.packetDir = std::string(packetDir);
  f.replyDir = std::string(replyDir);
  f.removeWork = removeWork;
  std::string error;
  if (!writeCfgFields(path, f, &error)) throw std::runtime_error(error);
}

void zipFiles(const std::string& dir, const std::string& archive,
              const std::vector<std::string>& names) {
  std::vector<std::string> argv = {"zip", "-j", "-q", archive};
  for (const std::string& n : names) argv.push_back(dir + "/" + n);
  RunResult r = run(dir, argv);
  if (r.status != 0) throw std::runtime_error("zip failed: " + r.err);
}

Sandbox::Sandbox(int removeWork, const std::string& packetDir, const std::string& replyDir) {
  for (const char* dir : {"start", "c/MAIL", "c/REPLY", "kest", "zip"}) makeDirs(tmp / dir);
  writeReaderConfig(tmp / "kest/KESTRL.CFG", "JOHN DOE", packetDir, replyDir, removeWork);
}

std::vector<std::string> Sandbox::environment(const std::vector<std::string>& extra) const {
  // A home of its own: without KESTDIR the programs read the user's own KESTRL.CFG, never
  // the one of whoever runs the tests.
  std::vector<std::string> env = {"KESTDIR=" + (tmp / "kest"), "DOSDRIVE_C=" + (tmp / "c"),
                                  "HOME=" + (tmp / "home"), "XDG_CONFIG_HOME", "COMSPEC", "TERM",
                                  "QWK_LAYOUT"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

RunResult Sandbox::go(const std::vector<std::string>& argv,
                      const std::vector<std::string>& extra) const {
  return run(tmp / "start", argv, environment(extra));
}

Running Sandbox::start(const std::vector<std::string>& argv,
                       const std::vector<std::string>& extra) const {
  return kit_testing::start(tmp / "start", argv, environment(extra));
}

void Sandbox::zip(const std::string& archive,
                  const std::vector<std::pair<std::string, std::string>>& files) const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    writeFile(tmp / ("zip/" + name), bytes);
    names.push_back(name);
  }
  zipFiles(tmp / "zip", tmp / archive, names);
}

std::vector<std::string> Sandbox::unpack(const std::string& archive,
                                         const std::string& into) const {
  makeDirs(tmp / into);
  RunResult r = run(tmp / into, {"unzip", "-q", "-o", archive});
  if (r.status != 0) throw std::runtime_error("unzip failed: " + r.err);
  return listDir(tmp / into);
}

std::string fixture(const std::string& dir, const std::string& name) {
  return readFile(sourceDir() + "/tests/fixtures/" + dir + "/" + name);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace kit_testing
