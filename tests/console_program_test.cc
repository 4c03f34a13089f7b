// Standard output that is closed, or a pipe whose reader went away: the console is
// best-effort, so every program still ends with status 0 and the output of a run with a
// console, and leaves nothing behind in WORK or beside the output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host/process.h"
#include "tests/reliability_kit.h"

namespace {

using reliability::Program;
using reliability::Sandbox;

// Runs `argv` in the sandbox's start directory with standard output as `console` makes it;
// gives the status and standard error's first line.
host::ChildResult runWith(const Sandbox& s, std::vector<std::string> argv,
                          const std::function<void(host::ChildOptions&)>& console) {
  host::ChildOptions options;
  options.argv = std::move(argv);
  options.environment = s.environment({});
  options.dir = s / "start";
  console(options);
  host::Child child;
  if (!child.start(options)) return child.result();
  char drain[4096];
  while (options.out == host::kPipeStream && child.read(drain, sizeof drain) > 0) {
  }
  return child.wait();
}

void closed(host::ChildOptions& options) {
  options.argv.insert(options.argv.begin(), {"bash", "-c", "exec >&- && exec \"$0\" \"$@\""});
}

// A pipe whose read end is closed before the program starts: its first write fails.
struct BrokenPipe {
  BrokenPipe() {
    if (::pipe(ends) == 0) ::close(ends[0]);
  }
  ~BrokenPipe() { ::close(ends[1]); }
  int ends[2] = {-1, -1};
};

TEST(Console, LostStandardOutputChangesNothingOfTheRun) {
  const Program programs[] = {reliability::kBrdpack, reliability::kDorpack, reliability::kDorpost,
                              reliability::kBrdpost};
  BrokenPipe pipe;
  const std::pair<const char*, std::function<void(host::ChildOptions&)>> consoles[] = {
      {"closed", closed},
      {"a pipe without a reader", [&](host::ChildOptions& o) { o.out = pipe.ends[1]; }},
  };
  for (const Program& p : programs) {
    Sandbox reference;
    reference.writeInputs();
    ASSERT_EQ(reference.go({reliability::program(p.name), p.arg}).status, 0);
    for (const auto& [how, console] : consoles) {
      SCOPED_TRACE(std::string(p.name) + ", standard output " + how);
      Sandbox s;
      s.writeInputs();
      host::ChildResult r = runWith(s, {reliability::program(p.name), p.arg}, console);
      EXPECT_EQ(r.status, 0) << r.firstError;
      if (!kit_testing::isCommandChoiceLine(r.firstError)) {
        EXPECT_EQ(r.firstError, "");
      }
      EXPECT_EQ(reliability::contents(s, p), reliability::contents(reference, p));
      EXPECT_EQ(kit_testing::listDir(s / "start/WORK"), std::vector<std::string>{});
      for (const char* dir : {"c/MAIL", "c/REPLY"})
        EXPECT_EQ(reliability::leftovers(s, dir), std::vector<std::string>{}) << dir;
    }
  }
  // What only writes to the console answers as it would with one.
  Sandbox s;
  for (const char* word : {"--help", "--version"})
    EXPECT_EQ(runWith(s, {reliability::program("BRDPACK"), word}, closed).status, 0) << word;
}

}  // namespace
