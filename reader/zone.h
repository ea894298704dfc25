// SPDX-License-Identifier: MIT
// A time zone as the system's zone data describes it: a zone file's
// transitions (the TZif layout), and the rule its footer gives for the
// times after the last of them ("EST5EDT,M3.2.0,M11.1.0"). Pure: the bytes
// are read by the input layer.
#ifndef READER_ZONE_H_
#define READER_ZONE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace day {

class Zone {
 public:
  // The bytes of a zone file. False with `why` set.
  static bool FromZoneFile(std::string_view bytes, Zone& zone,
                           std::string& why);
  // A rule alone, as a zone file's footer writes it ("JST-9",
  // "CET-1CEST,M3.5.0,M10.5.0/3"). False with `why` set.
  static bool FromRule(std::string_view rule, Zone& zone, std::string& why);

  // How many seconds the zone's clock is ahead of UTC at `unix_seconds`.
  std::int32_t OffsetAt(std::int64_t unix_seconds) const;

  // A day of the year on which summer time starts or ends, and the time
  // of day it does so on the clock then in force.
  struct RuleDay {
    enum class Form { kMonthWeekDay, kNoLeapDay, kDayOfYear } form;
    int month = 0, week = 0, weekday = 0;  // Mm.w.d
    int day = 0;                           // Jn (1 to 365) or n (0 to 365)
    std::int32_t seconds = 7200;           // /time, 02:00 unless given
  };
  struct Rule {
    std::int32_t standard = 0;  // seconds ahead of UTC
    bool has_summer = false;
    std::int32_t summer = 0;
    RuleDay start, end;
    std::int32_t OffsetAt(std::int64_t unix_seconds) const;
  };

 private:
  std::vector<std::int64_t> transitions_;  // Unix seconds, ascending
  std::vector<std::int32_t> offsets_;      // in force from each transition
  std::int32_t first_offset_ = 0;          // before the first transition
  bool has_rule_ = false;
  Rule rule_;
};

}  // namespace day

#endif  // READER_ZONE_H_
