#include "testing/support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kit_testing {

std::string fullDiskFor(const std::string& pattern) {
  return "KIT_FULL_DISK=" + pattern;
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
  // Without a PATH of its own the test process falls back to /usr/bin:/bin, so tools such as zip
  // can still be found.
  options.environment = {"PATH=" + binDir() + ":" + (path ? path : "/usr/bin:/bin")};
  options.environment.insert(options.environment.end(), env.begin(), env.end());
  options.dir = dir;
  options.out = out;
  options.err = err;
  // A group of its own, so that a test can kill the program with every child it started.
  options.ownGroup = true;
  running.child = std::make_unique<host::Child>();
  bool started = running.child->start(options);
  // The parent's descriptors are closed before the check below can throw; finish() reads the files
  // again by name.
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
  // The line a run on the commands adds is the same in every test run on that path: the
  // tests of what a run says compare the rest, one test checks the line itself.
  const std::string err = readFile(*running.capture / "err");
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string_view line(err.data() + at, end - at);
    (isCommandChoiceLine(line) ? r.chosen : r.err) += line;
    at = end;
  }
  return r;
}

RunResult run(const std::string& dir, const std::vector<std::string>& argv,
              const std::vector<std::string>& env) {
  Running running = start(dir, argv, env);
  // The strings are copied out before running goes and takes its capture directory with it.
  return finish(running);
}

void zipFiles(const std::string& dir, const std::string& archive,
              const std::vector<std::string>& names) {
  // With -j only bare names are stored: dir/A.TXT becomes A.TXT. As zip runs in dir, a relative
  // archive path is resolved from there.
  std::vector<std::string> argv = {"zip", "-j", "-q", archive};
  for (const std::string& n : names) argv.push_back(dir + "/" + n);
  RunResult r = run(dir, argv);
  if (r.status != 0) throw std::runtime_error("zip failed: " + r.err);
}

Sandbox::Sandbox(int removeWork, const std::string& packetDir, const std::string& replyDir) {
  // These directories are fixed: a test that passes another packetDir or replyDir has to create it
  // itself.
  for (const char* dir : {"start", "c/MAIL", "c/REPLY", "kest", "zip"}) makeDirs(tmp / dir);
  writeReaderConfig(tmp / "kest/KESTRL.CFG", "JOHN DOE", packetDir, replyDir, removeWork);
}

std::vector<std::string> Sandbox::environment(const std::vector<std::string>& extra) const {
  // A home of its own: without KESTDIR the programs read the user's own KESTRL.CFG, never
  // the one of whoever runs the tests.
  std::vector<std::string> env = {"KESTDIR=" + (tmp / "kest"),
                                  "DOSDRIVE_C=" + (tmp / "c"),
                                  "HOME=" + (tmp / "home"),
                                  "XDG_CONFIG_HOME",
                                  "COMSPEC",
                                  "TERM",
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
  // Qualified, because the member start() hides the free function.
  return kit_testing::start(tmp / "start", argv, environment(extra));
}

void Sandbox::zip(const std::string& archive,
                  const std::vector<std::pair<std::string, std::string>>& files) const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    // The inputs stay in zip/ after the call; a later call with the same name overwrites them.
    writeFile(tmp / ("zip/" + name), bytes);
    names.push_back(name);
  }
  zipFiles(tmp / "zip", tmp / archive, names);
}

std::vector<std::string> Sandbox::unpack(const std::string& archive,
                                         const std::string& into) const {
  makeDirs(tmp / into);
  // unzip runs inside into, so a relative archive would be looked up there; -o overwrites without
  // asking, as nobody can answer a prompt.
  RunResult r = run(tmp / into, {"unzip", "-q", "-o", archive});
  if (r.status != 0) throw std::runtime_error("unzip failed: " + r.err);
  return listDir(tmp / into);
}

}  // namespace kit_testing
