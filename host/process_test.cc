#include "host/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/test_env.h"
#include "testing/support.h"

namespace {

using host_testing::ScopedCwd;
using host_testing::ScopedEnv;
using kit_testing::listDir;
using kit_testing::readFile;
using kit_testing::TempDir;
using kit_testing::writeFile;

TEST(QuoteWord, HostileNamesReachTheCommandAsOneWord) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  ScopedEnv comspec("COMSPEC", nullptr);
  const std::string names[] = {
      "plain",
      "with space",
      "it's",
      "''",
      "a;touch PWNED",
      "$(touch PWNED)",
      "`touch PWNED`",
      "x\ny",
      "\"dq\" \\ back",
      "*",
      "-n",
      "",
      "a|b&c>d<e",
      "${HOME}",
      "tab\there",
  };
  for (const std::string& name : names) {
    std::string line = "printf %s " + host::quoteWord(name) + " > OUT";
    EXPECT_EQ(host::runInterpreter(line), 0) << name;
    EXPECT_EQ(readFile(tmp / "OUT"), name);
  }
  EXPECT_EQ(listDir(tmp.path), std::vector<std::string>{"OUT"});
}

TEST(RunInterpreter, ChoosesInterpreterAndReportsStartFailures) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  writeFile(tmp / "notexec", "#!/bin/sh\n");
  ::chmod((tmp / "notexec").c_str(), 0644);
  std::string missing = tmp / "missing-shell";
  std::string notExec = tmp / "notexec";
  struct Case {
    const char* comspec;  // nullptr: unset
    int result;
    bool ran;
  } cases[] = {
      {nullptr, 0, true},
      {"", 0, true},
      {"/bin/sh", 0, true},
      {"sh", 0, true},
      {missing.c_str(), -1, false},
      {notExec.c_str(), -1, false},
      {"no-such-kit-shell", -1, false},
  };
  for (const auto& c : cases) {
    ScopedEnv comspec("COMSPEC", c.comspec);
    ::unlink("RAN");
    EXPECT_EQ(host::runInterpreter("touch RAN"), c.result) << (c.comspec ? c.comspec : "unset");
    EXPECT_EQ(kit_testing::pathExists(tmp / "RAN"), c.ran);
  }
}

TEST(RunInterpreter, CommandStatusIsNotAFailure) {
  ScopedEnv comspec("COMSPEC", nullptr);
  EXPECT_EQ(host::runInterpreter("exit 3"), 0);
  EXPECT_EQ(host::runInterpreter("kill -9 $$"), 0);
  EXPECT_EQ(host::runInterpreter("no-such-kit-command 2>/dev/null"), 0);
}

}  // namespace
