/*
 * Checks the exact bytes a console emits by putting one fixed sequence of calls through an
 * in-memory stream, plain and smart, then covers a null stream and the shared standard instance.
 */
#include "host/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "testing/portable.h"

namespace {

std::string drive(bool smart) {
  kit_testing::MemoryStream stream;
  host::Console console;
  console.smart = smart;
  console.out = stream.file();
  console.clear();
  console.write("Messages: ");
  console.moveTo(5, 12);
  console.printf("%d", 42);
  console.flush();
  return stream.text();
}

TEST(Console, PlainWritesNoControlSequence) {
  EXPECT_EQ(drive(false), "Messages: 42");
}

TEST(Console, SmartUsesAnsiSequences) {
  // clear() gives the erase and home sequences, and moveTo(5, 12) gives 5;12, the row before the
  // column.
  EXPECT_EQ(drive(true), "\x1b[2J\x1b[HMessages: \x1b[5;12H42");
}

TEST(Console, NullOutputDiscards) {
  // Nothing reaches standard output (the stream a missing one might fall back to), and
  // nothing breaks.
  testing::internal::CaptureStdout();
  host::Console console;
  console.smart = true;
  console.out = nullptr;
  console.clear();
  console.moveTo(1, 1);
  console.write("x");
  console.printf("%s", "y");
  console.flush();
  // Bytes still in stdio's buffer would otherwise escape the capture.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Console, StandardIsPlainWhenOutputIsNotATerminal) {
  host::Console& console = host::Console::standard();
  EXPECT_EQ(&console, &host::Console::standard());
  if (!::isatty(STDOUT_FILENO)) {
    EXPECT_FALSE(console.smart);
  }
}

}  // namespace
