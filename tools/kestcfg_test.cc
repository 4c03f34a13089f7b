#include <gtest/gtest.h>

#include <string>

#include "testing/support.h"

namespace {

using kit_testing::readFile;
using kit_testing::writeFile;

// A KESTRL.CFG longer than the part the kit reads, every byte noise.
const std::string kNoise(900, '\x55');

kit_testing::RunResult kestcfg(const kit_testing::TempDir& dir, const std::string& removeWork) {
  return kit_testing::run(dir.path, {kit_testing::binDir() + "/kestcfg", dir / "KESTRL.CFG",
                                     "--name", "ANN", "--remove-work", removeWork});
}

TEST(Kestcfg, StoresA16BitRemovalValueAndChangesNoOtherByte) {
  struct Case {
    const char* text;
    unsigned char low, high;
  } cases[] = {{"0", 0, 0},           {"1", 1, 0},        {"4464", 0x70, 0x11},
               {"65535", 0xFF, 0xFF}, {"-1", 0xFF, 0xFF}, {"-32768", 0x00, 0x80}};
  for (const Case& c : cases) {
    kit_testing::TempDir dir;
    writeFile(dir / "KESTRL.CFG", kNoise);
    kit_testing::RunResult r = kestcfg(dir, c.text);
    EXPECT_EQ(r.status, 0) << c.text << r.err;
    std::string want = kNoise;
    want.replace(11, 26, std::string("ANN") + std::string(23, '\0'));
    want[841] = static_cast<char>(c.low);
    want[842] = static_cast<char>(c.high);
    EXPECT_EQ(readFile(dir / "KESTRL.CFG"), want) << c.text;
  }
}

TEST(Kestcfg, RefusesWhatIsNotA16BitNumberWithOneLineAndWritesNothing) {
  for (const char* text : {"abc", "70000", "65536", "-32769", "", "-", "1x", " 1", "+1", "0x10"}) {
    kit_testing::TempDir dir;
    writeFile(dir / "KESTRL.CFG", kNoise);
    kit_testing::RunResult r = kestcfg(dir, text);
    EXPECT_NE(r.status, 0) << text;
    EXPECT_EQ(r.out, "") << text;
    EXPECT_EQ(r.err,
              std::string("kestcfg: --remove-work takes a number from -32768 to 65535, not '") +
                  text + "'\n");
    EXPECT_EQ(readFile(dir / "KESTRL.CFG"), kNoise) << text;
  }
}

}  // namespace
