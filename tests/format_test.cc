// SPDX-License-Identifier: MIT
// The day-file rules on their own: the name of a date and the stored time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "format/day_file_name.h"
#include "format/time_rule.h"

namespace {

// Checks by tables of inputs and expected results how a date becomes a day-file name and how
// seconds since 1904 become the stored milliseconds since 1970. Each test walks its table, makes
// one call per row and names the row on failure. The two rules share no state, so rows and tests
// can run in any order.
struct NameCase {
  std::int32_t year, month, day;
  const char* name;
};

TEST(DayFileName, TwoDigitsEachYearModuloHundred) {
  const NameCase cases[] = {
      {2026, 1, 5, "260105.txt"},      {2026, 12, 31, "261231.txt"},
      {99, 7, 7, "990707.txt"},        {100, 7, 7, "000707.txt"},
      {105, 7, 7, "050707.txt"},       {0, 0, 0, "000000.txt"},
      {1999, 0, 10, "990010.txt"},     {2000, 99, 99, "009999.txt"},
      {INT32_MAX, 1, 1, "470101.txt"},
  };
  for (const NameCase& c : cases) {
    day::DayFileName name;
    ASSERT_TRUE(day::BuildDayFileName(c.year, c.month, c.day, name)) << c.name;
    EXPECT_EQ(std::string(name.text), c.name);
  }
}

// A year only has to be non-negative, while month and day must lie in 0 to 99, the most two digits
// can show.
TEST(DayFileName, NoNameOutsideTheDomain) {
  const NameCase cases[] = {
      {-1, 1, 1, nullptr},           {INT32_MIN, 1, 1, nullptr},
      {2026, -1, 1, nullptr},        {2026, 100, 1, nullptr},
      {2026, 1, -1, nullptr},        {2026, 1, 100, nullptr},
      {2026, INT32_MIN, 1, nullptr}, {2026, 1, INT32_MAX, nullptr},
  };
  for (const NameCase& c : cases) {
    // The marker text is ten characters, as long as a built name, so a refused call that wrote
    // part of a name would show.
    day::DayFileName name = {"untouched!"};
    EXPECT_FALSE(day::BuildDayFileName(c.year, c.month, c.day, name))
        << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(std::string(name.text), "untouched!");
  }
}

struct TimeCase {
  const char* what;
  double time_1904;
  std::int64_t time_ms;
};

// Seconds from the start of 1904 to the start of 1970.
constexpr double k1970 = 2082844800.0;
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 1904 itself gives (0 - 2082844800) * 1000 = -2082844800000. Near the limits doubles lie far
// apart: the largest product that converts is 2^63 - 2048. Exactly -2^63 is the marker's own
// value, so that row expects kNoTime.
TEST(ToUnixMillis, SubtractMultiplyTruncateTowardZero) {
  const TimeCase cases[] = {
      {"1970 itself", k1970, 0},
      {"a quarter second later", k1970 + 0.25, 250},
      {"0.4 ms later", k1970 + 0.0004, 0},
      {"0.5 ms earlier truncates up to 0", k1970 - 0.0005, 0},
      {"a quarter second earlier", k1970 - 0.25, -250},
      {"1904 itself", 0.0, -2082844800000},
      {"a whole day into 1970", k1970 + 86400.0, 86400000},
      {"seconds in the far future", k1970 + 1e15, 1000000000000000000},
      {"largest product below 2^63 converts", 9223374119699574.0,
       9223372036854773760},
      {"smallest product above -2^63 converts", -9223369954009974.0,
       -9223372036854773760},
      {"exactly -2^63 converts", -9223369954009976.0, kNoTime},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(day::ToUnixMillis(c.time_1904), c.time_ms) << c.what;
  }
}

// The upper limit is exclusive: 9223374119699576 less k1970, times 1000, rounds to exactly 2^63,
// one more than an int64 holds.
TEST(ToUnixMillis, NotANumberOrOutOfRangeGivesTheNoTimeMarker) {
  const TimeCase cases[] = {
      {"NaN", std::nan(""), kNoTime},
      {"negative NaN", -std::nan(""), kNoTime},
      {"+infinity", kInf, kNoTime},
      {"-infinity", -kInf, kNoTime},
      {"product exactly 2^63", 9223374119699576.0, kNoTime},
      {"product just past 2^63", 9223374119699578.0, kNoTime},
      {"product just below -2^63", -9223369954009978.0, kNoTime},
      {"largest double", std::numeric_limits<double>::max(), kNoTime},
      {"lowest double", std::numeric_limits<double>::lowest(), kNoTime},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(day::ToUnixMillis(c.time_1904), c.time_ms) << c.what;
  }
}

}  // namespace
