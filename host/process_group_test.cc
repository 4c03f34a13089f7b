// What the interpreter starts never outlives it, and it holds the descriptor it is handed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/process.h"
#include "testing/scoped.h"
#include "testing/support.h"

namespace {

using kit_testing::readFile;
using kit_testing::ScopedCwd;
using kit_testing::ScopedEnv;
using kit_testing::TempDir;

// True while the process runs (a zombie waiting for its reaper has ended).
bool running(pid_t pid) {
  // The command name in parentheses may itself hold spaces or a ')', so the last ')' is the anchor
  // and the state letter stands two characters on: in "12 (sh) S 1", index 6 and then index 8.
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(RunInterpreter, WhatTheCommandLeftRunningEndsWithIt) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  ScopedEnv comspec("COMSPEC", nullptr);
  ASSERT_EQ(host::runInterpreter("sleep 30 & echo $! > pid"), 0);
  pid_t left = std::stoi(readFile(tmp / "pid"));
  // The sleep is no child of this process and cannot be waited for, hence the polling. Three
  // seconds is far below its 30, so a natural end cannot pass the test.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (running(left) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(running(left));
}

TEST(RunInterpreter, TheHeldDescriptorIsOpenInTheCommandAndNothingElse) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path);
  ScopedEnv comspec("COMSPEC", nullptr);
  int held = ::open((tmp / "held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int other = ::open((tmp / "other").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  host::holdInChildren(held);
  std::string h = std::to_string(held), o = std::to_string(other);
  // Both descriptors are close-on-exec here; the child clears that flag on the held one alone
  // before exec.
  EXPECT_EQ(host::runInterpreter("echo kept >&" + h + "; echo leaked >&" + o + " 2>/dev/null"), 0);
  host::holdInChildren(-1);
  // With the hold withdrawn this echo finds no open descriptor, so "again" must not follow "kept"
  // in the file.
  EXPECT_EQ(host::runInterpreter("echo again >&" + h + " 2>/dev/null"), 0);
  ::close(held);
  ::close(other);
  EXPECT_EQ(readFile(tmp / "held"), "kept\n");
  EXPECT_EQ(readFile(tmp / "other"), "");
}

}  // namespace
