// SPDX-License-Identifier: MIT
// The stored clock's zone: zone rules and zone files, the names a clock
// may be given, and the times people type read on a clock at a fixed now.
#include "reader/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "reader/input.h"
#include "reader/time_text.h"
#include "reader/time_words.h"
#include "reader/zone.h"

namespace {

// The bytes of one of the system's zone files, or "" where it has none.
std::string ZoneFile(const std::string& name) {
  if (day::ZoneDataFolder() == nullptr) return "";
  std::ifstream in(day::JoinPath(day::ZoneDataFolder(), name),
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Shown(std::int64_t time_ms) {
  char text[day::kMaxTimeText];
  return std::string(text, day::FormatTime(time_ms, text));
}

TEST(Zone, OffsetsByRuleAndByZoneFileAgree) {
  constexpr std::int32_t kHour = 3600;
  struct Case {
    const char* name;  // the system's zone
    const char* rule;  // the same zone's rule
    std::int64_t unix_seconds;
    std::int32_t offset;
  };
  const char* const kNewYork = "EST5EDT,M3.2.0,M11.1.0";
  const char* const kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";
  const Case cases[] = {
      {"America/New_York", kNewYork, 1772953199, -5 * kHour},  // 2026-03-08
      {"America/New_York", kNewYork, 1772953200, -4 * kHour},  // 02:00 EST
      {"America/New_York", kNewYork, 1793512799, -4 * kHour},  // 2026-11-01
      {"America/New_York", kNewYork, 1793512800, -5 * kHour},  // 02:00 EDT
      {"America/New_York", kNewYork, 2372914799, -5 * kHour},  // 2045, past
      {"America/New_York", kNewYork, 2372914800, -4 * kHour},  // any table
      {"Australia/Sydney", kSydney, 1775318399, 11 * kHour},   // 2026-04-05
      {"Australia/Sydney", kSydney, 1775318400, 10 * kHour},   // 03:00 AEDT
      {"Australia/Sydney", kSydney, 1791043199, 10 * kHour},   // 2026-10-04
      {"Australia/Sydney", kSydney, 1791043200, 11 * kHour},   // 02:00 AEST
      {"Australia/Sydney", kSydney, 1797935415, 11 * kHour},   // December
      {"Asia/Tokyo", "JST-9", 1797935415, 9 * kHour},
      {"Asia/Kolkata", "IST-5:30", 1797935415, 5 * kHour + 1800},
      {"UTC", "UTC0", 1797935415, 0},
      {"Etc/GMT+5", "<-05>5", 1797935415, -5 * kHour},
  };
  for (const Case& c : cases) {
    day::Zone zone;
    std::string why;
    ASSERT_TRUE(day::Zone::FromRule(c.rule, zone, why)) << c.rule << why;
    EXPECT_EQ(zone.OffsetAt(c.unix_seconds), c.offset)
        << c.rule << " at " << c.unix_seconds;
    const std::string bytes = ZoneFile(c.name);
    if (bytes.empty()) continue;  // no zone data here
    ASSERT_TRUE(day::Zone::FromZoneFile(bytes, zone, why)) << c.name << why;
    EXPECT_EQ(zone.OffsetAt(c.unix_seconds), c.offset)
        << c.name << " at " << c.unix_seconds;
  }
  // Before the rules, a zone's own history: New York kept summer time all
  // of 1945, and before its first transition kept its local mean time.
  const std::string bytes = ZoneFile("America/New_York");
  day::Zone zone;
  std::string why;
  if (!bytes.empty() && day::Zone::FromZoneFile(bytes, zone, why)) {
    EXPECT_EQ(zone.OffsetAt(-770000000), -4 * kHour);  // 1945-08-06
    EXPECT_EQ(zone.OffsetAt(-4000000000), -17762);     // 1843: -4:56:02
  }
}

TEST(Zone, WhatIsNoZoneIsRefused) {
  const char* const rules[] = {"",
                               "EST",
                               "EST5EDT,M3.2.0",
                               "EST5EDT,M13.1.0,M11.1.0",
                               "EST5,M3.2.0,M11.1.0",
                               "E5",
                               "EST5EDT4,J0,J365",
                               "EST99"};
  for (const char* rule : rules) {
    day::Zone zone;
    std::string why;
    EXPECT_FALSE(day::Zone::FromRule(rule, zone, why)) << rule;
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
  }
  // A zone file cut short is refused, never read beyond its end; cut just
  // before its footer it is a file without a rule, whose table still holds.
  const std::string bytes = ZoneFile("America/New_York");
  if (bytes.empty()) GTEST_SKIP() << "no zone data on this system";
  const std::size_t footer = bytes.rfind("\nEST5EDT");
  for (std::size_t size = 0; size + 1 < bytes.size(); ++size) {
    day::Zone zone;
    std::string why;
    const bool read = day::Zone::FromZoneFile(bytes.substr(0, size), zone, why);
    EXPECT_EQ(read, size == footer) << size << ": " << why;
    if (read) {
      EXPECT_EQ(zone.OffsetAt(1797935415), -5 * 3600);
    }
  }
}

TEST(Clock, NamesAClockMayHave) {
  struct Case {
    const char* text;
    const char* name;  // or null: refused, saying `why`
    const char* why = nullptr;
    bool needs_zone_data = false;
  };
  const Case cases[] = {
      {"local", "local"},
      {"LOCAL", "local"},
      {"utc", "utc"},
      {"UTC", "utc"},
      {"Asia/Tokyo", "Asia/Tokyo", nullptr, true},
      {"Etc/GMT-9", "Etc/GMT-9", nullptr, true},
      {"Nowhere/Zone", nullptr, "no zone named 'Nowhere/Zone' in", true},
      {"America", nullptr, "no zone named 'America'", true},
      {"../../etc/passwd", nullptr, "is not local, utc or a zone name"},
      {"/etc/localtime", nullptr, "is not local, utc or a zone name"},
      {"Asia//Tokyo", nullptr, "is not local, utc or a zone name"},
      {"Asia/Tokyo ", nullptr, "is not local, utc or a zone name"},
      {"", nullptr, "is not local, utc or a zone name"},
  };
  // Where the system keeps zone files but not this one (no tzdata
  // installed), the names that need them are left out.
  const bool zone_data = day::ZoneDataFolder() != nullptr;
  const bool has_tokyo = !ZoneFile("Asia/Tokyo").empty();
  for (const Case& c : cases) {
    day::Clock clock;
    std::string why;
    if (c.needs_zone_data && zone_data && !has_tokyo) continue;
    const bool ok = day::Clock::Parse(c.text, clock, why);
    if (c.needs_zone_data && !zone_data) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_NE(why.find("this system has no zone data for '" +
                         std::string(c.text) + "'; use local or utc"),
                std::string::npos)
          << why;
    } else if (c.name != nullptr) {
      EXPECT_TRUE(ok) << c.text << ": " << why;
      EXPECT_EQ(clock.name(), c.name);
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
  }
  // A zone's clock reads an instant as the zone does; utc as it is.
  day::Clock clock;
  std::string why;
  std::int64_t stored = 0;
  ASSERT_TRUE(day::Clock::Parse("utc", clock, why));
  ASSERT_TRUE(clock.StoredAt(1797935415250, stored));
  EXPECT_EQ(Shown(stored), "2026-12-22T10:30:15.250");
  if (has_tokyo) {
    ASSERT_TRUE(day::Clock::Parse("Asia/Tokyo", clock, why)) << why;
    ASSERT_TRUE(clock.StoredAt(1797935415250, stored));
    EXPECT_EQ(Shown(stored), "2026-12-22T19:30:15.250");
  }
}

TEST(ParseTimeWords, TimesTypedOnAClockAtAFixedNow) {
  // Now: 2026-12-22T10:30:15.250 UTC, unless the case says otherwise.
  constexpr std::int64_t kNow = 1797935415250;
  day::Clock tokyo, new_york;
  std::string why;
  ASSERT_TRUE(day::Clock::FromRule("JST-9", tokyo, why));
  ASSERT_TRUE(day::Clock::FromRule("EST5EDT,M3.2.0,M11.1.0", new_york, why));
  const day::Clock utc = day::Clock::Utc();
  struct Case {
    const char* text;
    const day::Clock* clock;
    const char* time;  // as shown, or what the refusal says
    bool refused = false;
    std::int64_t now = kNow;
  };
  const Case cases[] = {
      {"now", &utc, "2026-12-22T10:30:15.250"},
      {"-10m", &utc, "2026-12-22T10:20:15.250"},
      {"today", &utc, "2026-12-22T00:00:00.000"},
      {"10:00", &utc, "2026-12-22T10:00:00.000"},
      {"2:05", &utc, "2026-12-22T02:05:00.000"},
      {"today 02:05", &utc, "2026-12-22T02:05:00.000"},
      {"yesterday 23:00", &utc, "2026-12-21T23:00:00.000"},
      {"tomorrow  9:30:01.5", &utc, "2026-12-23T09:30:01.500"},
      {"@1797935415", &utc, "2026-12-22T10:30:15.000"},
      {"@1797935415.25", &utc, "2026-12-22T10:30:15.250"},
      {"@-1", &utc, "1969-12-31T23:59:59.000"},
      {"@0", &tokyo, "1970-01-01T09:00:00.000"},
      {"1h30m ago", &utc, "2026-12-22T09:00:15.250"},
      {"-1h30m", &utc, "2026-12-22T09:00:15.250"},
      {"+1 hour 30 minutes", &utc, "2026-12-22T12:00:15.250"},
      {"2d 1h ago", &utc, "2026-12-20T09:30:15.250"},
      {"+10000-01-01", &utc, "+10000-01-01T00:00:00.000"},
      {"-0001-01-01", &utc, "-0001-01-01T00:00:00.000"},
      {"now", &tokyo, "2026-12-22T19:30:15.250"},
      {"-10m", &tokyo, "2026-12-22T19:20:15.250"},
      {"@1797935415", &tokyo, "2026-12-22T19:30:15.000"},
      {"yesterday 23:00", &tokyo, "2026-12-21T23:00:00.000"},
      {"2026-12-22T08:00", &tokyo, "2026-12-22T08:00:00.000"},
      {"now", &new_york, "2026-12-22T05:30:15.250"},
      {"today", &new_york, "2026-12-22T00:00:00.000"},
      // Early on the 22nd in UTC is still the 21st in New York.
      {"today", &new_york, "2026-12-21T00:00:00.000", false, 1797897600000},
      {"today", &tokyo, "2026-12-22T00:00:00.000", false, 1797865200000},
      // An hour before 01:30 EST on the night summer time ended was 01:30
      // EDT: a span is of elapsed time, whatever the clock reads.
      {"-1h", &new_york, "2026-11-01T01:30:00.000", false, 1793514600000},
      {"-2h", &new_york, "2026-11-01T00:30:00.000", false, 1793514600000},
      {"@", &utc, "expected YYYY-MM-DD", true},
      {"@12x", &utc, "expected", true},
      {"@1.", &utc, "expected", true},
      {"today 25:00", &utc, "expected", true},
      {"yesterday23:00", &utc, "expected", true},
      {"-1h30", &utc, "expected", true},
      {"1h30m", &utc, "expected", true},
      {"@99999999999999999999", &utc, "beyond", true},
      {"10:00+09:00", &tokyo, "without '+09:00'", true},
  };
  for (const Case& c : cases) {
    std::int64_t time_ms = 0;
    why.clear();
    const bool ok = day::ParseTimeWords(c.text, *c.clock, c.now, time_ms, why);
    if (!c.refused) {
      EXPECT_TRUE(ok) << c.text << ": " << why;
      EXPECT_EQ(Shown(time_ms), c.time) << c.text << " on " << c.clock->name();
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_NE(why.find(c.time), std::string::npos) << c.text << ": " << why;
    }
  }
}

}  // namespace
