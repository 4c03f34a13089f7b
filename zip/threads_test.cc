/*
 * Runs threadsFrom over a table of variable texts and processor counts, checking both the count it
 * returns and the flag it sets.
 */
#include "zip/threads.h"

#include <gtest/gtest.h>

#include "zip/piece_deflate.h"

namespace {

TEST(ZipThreads, TheUsersCountOrTheProcessorsWithinTheCap) {
  struct Case {
    const char* value;
    unsigned processors, threads;
    bool valid;
  } cases[] = {
      {nullptr, 4, 4, true}, {nullptr, 64, zip::kMaxThreads, true},
      {nullptr, 0, 1, true}, {"1", 64, 1, true},
      {"3", 1, 3, true},     {"99999999999999999999", 2, zip::kMaxThreads, true},
      {"0", 4, 4, false},    {"", 4, 4, false},
      {"two", 4, 4, false},  {"2x", 4, 4, false},
      {"-2", 4, 4, false},   {" 2", 4, 4, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the flag expected, so a call that leaves it unwritten fails the
    // second check.
    bool valid = !c.valid;
    EXPECT_EQ(zip::threadsFrom(c.value, c.processors, &valid), c.threads)
        << (c.value ? c.value : "unset");
    EXPECT_EQ(valid, c.valid) << (c.value ? c.value : "unset");
  }
}

}  // namespace
