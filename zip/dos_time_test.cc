/*
 * Checks the DOS time conversions against stamps written out field by field. Stamps are also
 * turned into seconds, back into a local time and packed again, which must give the same numbers
 * in the zone the test runs in. The last test sets TZ itself, because its expected hours depend on
 * the zone.
 */
#include "zip/dos_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include "host/local_time.h"
#include "testing/scoped.h"

namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(DosStamp, TheFormsFieldsAndItsEnds) {
  struct Case {
    std::tm local;
    // Noon is 12 << 11 = 0x6000, 2025 is 45 years after 1980, and 29 stands for 58 seconds, the
    // last step of a minute, where the leap second 60 lands too.
    uint16_t time, date;
  } cases[] = {
      {at(2025, 6, 15, 12, 0, 0), 0x6000, (45 << 9) | (6 << 5) | 15},
      {at(1980, 1, 1, 0, 0, 1), 0, (1 << 5) | 1},  // odd seconds go down to the step
      {at(2107, 12, 31, 23, 59, 59), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
      {at(2016, 12, 31, 23, 59, 60), (23 << 11) | (59 << 5) | 29, (36 << 9) | (12 << 5) | 31},
      {at(1979, 12, 31, 23, 59, 59), 0, (1 << 5) | 1},
      {at(2200, 3, 1, 1, 2, 4), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
  };
  for (const Case& c : cases) {
    const zip::DosStamp s = zip::toDosStamp(c.local);
    EXPECT_EQ(s.time, c.time) << c.local.tm_year + 1900;
    EXPECT_EQ(s.date, c.date) << c.local.tm_year + 1900;
  }
}

TEST(DosStamp, ReadBackAsTheLocalTimeItStates) {
  for (const zip::DosStamp stamp :
       {zip::DosStamp{0x6000, (45 << 9) | (6 << 5) | 15},
        zip::DosStamp{(23 << 11) | (59 << 5) | 29, (20 << 9) | (1 << 5) | 31},
        zip::DosStamp{0, (1 << 5) | 1}}) {
    const int64_t when = zip::fromDosStamp(stamp);
    ASSERT_GE(when, 0) << stamp.date;
    std::tm local{};
    ASSERT_TRUE(host::localTime(when, local));
    const zip::DosStamp back = zip::toDosStamp(local);
    EXPECT_EQ(back.time, stamp.time);
    EXPECT_EQ(back.date, stamp.date);
  }
  EXPECT_EQ(zip::fromDosStamp({0x6000, 0}), -1);  // no date stated
}

// A file's time is stated in the local zone, as DOS kept its clock.
TEST(DosStamp, AFilesTimeInTheLocalZone) {
  constexpr int64_t kNoon = 1749988800;  // 2025-06-15 12:00:00 UTC
  constexpr int64_t kNs = 1000000000;
  struct Case {
    const char* zone;
    int64_t ns;
    // EST5 is five hours behind UTC, so noon becomes hour 7. The 999999999 ns are dropped, and -1
    // ns falls in 1969, which is raised to 1980-01-01.
    uint16_t time, date;
  } cases[] = {
      {"UTC0", kNoon * kNs + 999999999, 0x6000, (45 << 9) | (6 << 5) | 15},
      {"EST5", kNoon * kNs, 7 << 11, (45 << 9) | (6 << 5) | 15},
      {"UTC0", -1, 0, (1 << 5) | 1},
      {"UTC0", INT64_MAX, (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},  // 2262
  };
  for (const Case& c : cases) {
    // tzset has to follow the change of TZ, or the C library may go on with the zone it read
    // before.
    kit_testing::ScopedEnv zone("TZ", c.zone);
    ::tzset();
    const zip::DosStamp s = zip::dosStampOf(c.ns);
    EXPECT_EQ(s.time, c.time) << c.zone << " " << c.ns;
    EXPECT_EQ(s.date, c.date) << c.zone << " " << c.ns;
  }
  ::tzset();
}

}  // namespace
