// SPDX-License-Identifier: MIT
#include "reader/time_words.h"

#include <cstddef>
#include <limits>

#include "format/time_rule.h"
#include "reader/time_text.h"

namespace day {

namespace {

constexpr std::int64_t kMillisPerDay = 86400000;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The time `day_ms` after the start of the day `days` whole days from the
// day of `now_ms`; false where that lies beyond the times a day file can
// hold (a clock at either end of the range).
bool DayTime(std::int64_t now_ms, std::int64_t days, std::int64_t day_ms,
             std::int64_t& time_ms) {
  std::int64_t day = 0, ms = 0;
  FloorDivide(now_ms, kMillisPerDay, day, ms);
  std::int64_t start = 0;
  return !__builtin_add_overflow(day, days, &day) &&
         !__builtin_mul_overflow(day, kMillisPerDay, &start) &&
         !__builtin_add_overflow(start, day_ms, &time_ms) && time_ms != kNoTime;
}

struct Unit {
  const char* names[6];
  std::int64_t ms;
};
constexpr Unit kUnits[] = {
    {{"ms", "msec", "millisecond", "milliseconds", nullptr}, 1},
    {{"s", "sec", "secs", "second", "seconds", nullptr}, 1000},
    {{"m", "min", "mins", "minute", "minutes", nullptr}, 60000},
    {{"h", "hr", "hour", "hours", nullptr}, 3600000},
    {{"d", "day", "days", nullptr}, kMillisPerDay},
    {{"w", "week", "weeks", nullptr}, 7 * kMillisPerDay},
};

bool UnitMs(std::string_view name, std::int64_t& ms) {
  for (const Unit& unit : kUnits) {
    for (const char* const* n = unit.names; *n != nullptr; ++n) {
      if (name == *n) {
        ms = unit.ms;
        return true;
      }
    }
  }
  return false;
}

enum class Parsed { kNo, kYes, kTooFar };

// "COUNT UNIT", the space optional: the signed offset it names.
Parsed ParseSpan(std::string_view text, std::int64_t& span_ms) {
  std::size_t pos = 0;
  std::int64_t count = 0;
  bool overflow = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    const int digit = text[pos] - '0';
    if (count > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
      overflow = true;
    } else {
      count = count * 10 + digit;
    }
  }
  if (pos == 0) return Parsed::kNo;
  std::int64_t unit = 0;
  if (!UnitMs(Trimmed(text.substr(pos)), unit)) return Parsed::kNo;
  if (overflow || count > std::numeric_limits<std::int64_t>::max() / unit) {
    return Parsed::kTooFar;
  }
  span_ms = count * unit;
  return Parsed::kYes;
}

// now + sign * span, unless it leaves the stored times.
bool Offset(std::int64_t now_ms, int sign, std::int64_t span_ms,
            std::int64_t& time_ms) {
  if (sign > 0 ? now_ms > std::numeric_limits<std::int64_t>::max() - span_ms
               : now_ms < kNoTime + 1 + span_ms) {
    return false;
  }
  time_ms = now_ms + sign * span_ms;
  return true;
}

// The zone that ends an otherwise good time ("Z", "+01:00", "-0500"), if
// any.
bool EndsInZone(std::string_view text, std::string& zone) {
  std::int64_t ignored = 0;
  if (text.size() > 1 && (text.back() == 'Z' || text.back() == 'z') &&
      (ParseTime(text.substr(0, text.size() - 1), ignored) ||
       ParseTimeOfDay(text.substr(0, text.size() - 1), ignored))) {
    zone = text.substr(text.size() - 1);
    return true;
  }
  for (const std::size_t length : {std::size_t{6}, std::size_t{5},
                                   std::size_t{3}}) {  // +01:00, +0100, +01
    if (text.size() <= length) continue;
    const std::string_view tail = text.substr(text.size() - length);
    const std::string_view head = text.substr(0, text.size() - length);
    const bool clock = ParseTimeOfDay(head, ignored) ||
                       (ParseTime(head, ignored) &&
                        head.find_first_of("T ") != std::string_view::npos);
    if ((tail[0] == '+' || tail[0] == '-') && clock) {
      zone = tail;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseTimeWords(std::string_view text, std::int64_t now_ms,
                    std::int64_t& time_ms, std::string& why) {
  const std::string_view given = Trimmed(text);
  constexpr const char* kBeyond =
      "it lies beyond the times a day file can hold";
  if (given == "now") {
    time_ms = now_ms;
    return true;
  }
  if (given == "today" || given == "yesterday" || given == "tomorrow") {
    const std::int64_t days = given == "yesterday"  ? -1
                              : given == "tomorrow" ? 1
                                                    : 0;
    if (DayTime(now_ms, days, 0, time_ms)) return true;
    why = kBeyond;
    return false;
  }
  if (ParseTime(given, time_ms)) return true;
  std::int64_t ms_of_day = 0;
  if (ParseTimeOfDay(given, ms_of_day)) {
    if (DayTime(now_ms, 0, ms_of_day, time_ms)) return true;
    why = kBeyond;
    return false;
  }
  std::int64_t span = 0;
  Parsed parsed = Parsed::kNo;
  int sign = 0;
  if (!given.empty() && (given[0] == '-' || given[0] == '+')) {
    sign = given[0] == '-' ? -1 : 1;
    parsed = ParseSpan(given.substr(1), span);
  } else if (given.size() > 4 && given.substr(given.size() - 4) == " ago") {
    sign = -1;
    parsed = ParseSpan(Trimmed(given.substr(0, given.size() - 4)), span);
  }
  if (parsed == Parsed::kYes && Offset(now_ms, sign, span, time_ms)) {
    return true;
  }
  if (parsed != Parsed::kNo) {
    why = kBeyond;
    return false;
  }
  std::string zone;
  if (EndsInZone(given, zone)) {
    why =
        "day files keep no time zone; give the time on the stored "
        "clock, without '" +
        zone + "'";
    return false;
  }
  why = std::string("expected ") + kTimeWords;
  return false;
}

}  // namespace day
