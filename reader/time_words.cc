// SPDX-License-Identifier: MIT
#include "reader/time_words.h"

#include <cstddef>
#include <limits>

#include "format/time_rule.h"
#include "reader/time_text.h"

namespace day {

namespace {

// Turns a typed time such as "yesterday 8:30", "@1.5", "-1h30m" or an ISO date into a time on the
// stored clock. Small parsers each recognise one form, and the main function tries them in turn,
// so text that one declines falls through to the next and at last to an error message. Dates and
// times of day are taken as already on the stored clock, while Unix times and offsets from now are
// instants that go through the clock. A well-formed time out of range is still read, with the side
// it lies on; the stricter entry point refuses it.
constexpr std::int64_t kMillisPerDay = 86400000;

// Strips spaces only, so a tab stays and makes the later parsing fail. The result views the
// caller's characters and is empty for blank text.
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
  // Rounding down keeps days before 1970 right: for now_ms = -1 the day is -1, starting at
  // -86400000, where plain division would give day 0. The remainder is not used.
  FloorDivide(now_ms, kMillisPerDay, day, ms);
  std::int64_t start = 0;
  return !__builtin_add_overflow(day, days, &day) &&
         !__builtin_mul_overflow(day, kMillisPerDay, &start) &&
         !__builtin_add_overflow(start, day_ms, &time_ms) && time_ms != kNoTime;
}

// The names end with a null pointer, which is what stops the lookup loop, so a unit has room for
// five at most.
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

// kTooFar is well-formed text whose value overflows. It is kept apart from kNo so that the caller
// can place it before or after the stored times and not reject it as unreadable.
enum class Parsed { kNo, kYes, kTooFar };

// "COUNT UNIT", the space optional, once or more ("1h30m", "1 hour 30
// minutes"): the offset they add up to.
Parsed ParseSpan(std::string_view text, std::int64_t& span_ms) {
  std::size_t pos = 0;
  std::int64_t total = 0;
  bool too_far = false;
  const auto skip_spaces = [&]() {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  // Each pass takes one count and unit and adds them up: "1h30m" gives 3600000 + 1800000 =
  // 5400000. The body runs before the test, so empty text reaches the digit check and is refused.
  do {
    const std::size_t digits = pos;
    std::int64_t count = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      const int digit = text[pos] - '0';
      // Tested before multiplying, so the count cannot overflow: 922337203685477580 may still take
      // a 7 but not an 8. The remaining digits are read all the same, since malformed text further
      // on must give kNo and not kTooFar.
      if (count > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
        too_far = true;
      } else {
        count = count * 10 + digit;
      }
    }
    if (pos == digits) return Parsed::kNo;
    skip_spaces();
    const std::size_t name = pos;
    while (pos < text.size() && text[pos] >= 'a' && text[pos] <= 'z') ++pos;
    std::int64_t unit = 0;
    // The whole run of letters must match a name, so "ms" is never taken for "m", and a bare
    // number such as "90" is refused because its unit is empty.
    if (!UnitMs(text.substr(name, pos - name), unit)) return Parsed::kNo;
    skip_spaces();
    std::int64_t part = 0;
    if (__builtin_mul_overflow(count, unit, &part) ||
        __builtin_add_overflow(total, part, &total)) {
      too_far = true;
    }
  } while (pos < text.size());
  if (too_far) return Parsed::kTooFar;
  span_ms = total;
  return Parsed::kYes;
}

// "@SECONDS[.fff]", seconds since 1970-01-01 UTC, into Unix milliseconds.
Parsed ParseUnixTime(std::string_view text, std::int64_t& unix_ms, int& sign) {
  if (text.size() < 2 || text[0] != '@') return Parsed::kNo;
  std::size_t pos = 1;
  // Set before any overflow can be reported, because the caller needs the sign to choose a side
  // for kTooFar.
  sign = 1;
  if (text[pos] == '-' || text[pos] == '+') sign = text[pos++] == '-' ? -1 : 1;
  const std::size_t digits = pos;
  std::int64_t seconds = 0;
  bool too_far = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    // Stopping a little short of the limit leaves room for any next digit. Nothing is lost, as a
    // number this long would overflow when multiplied by 1000 anyway.
    if (seconds > std::numeric_limits<std::int64_t>::max() / 10 - 1) {
      too_far = true;
    } else {
      seconds = seconds * 10 + (text[pos] - '0');
    }
  }
  if (pos == digits) return Parsed::kNo;
  std::int64_t ms = 0;
  if (pos < text.size()) {
    if (text[pos++] != '.' || pos == text.size()) return Parsed::kNo;
    // The scale goes 100, 10, 1 and then 0, so digits past the millisecond are checked but add
    // nothing: "@1.2345" gives 1234.
    for (std::int64_t scale = 100; pos < text.size(); ++pos, scale /= 10) {
      if (text[pos] < '0' || text[pos] > '9') return Parsed::kNo;
      ms += (text[pos] - '0') * scale;
    }
  }
  if (too_far || __builtin_mul_overflow(seconds, 1000, &seconds) ||
      __builtin_add_overflow(seconds, ms, &seconds)) {
    return Parsed::kTooFar;
  }
  // The sign goes on last so that it covers the fraction too: "@-1.5" is -1500.
  unix_ms = sign * seconds;
  return Parsed::kYes;
}

// "today", "yesterday" or "tomorrow" as days from today.
bool DayWord(std::string_view word, std::int64_t& days) {
  if (word == "today" || word == "yesterday" || word == "tomorrow") {
    days = word == "yesterday" ? -1 : word == "tomorrow" ? 1 : 0;
    return true;
  }
  return false;
}

// now + sign * span, unless it leaves the stored times.
bool Offset(std::int64_t now_ms, int sign, std::int64_t span_ms,
            std::int64_t& time_ms) {
  // Compares before adding, so neither side can overflow as long as span_ms is not negative. The
  // extra 1 keeps the result off kNoTime, which is the lowest 64-bit value.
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
  TimePlace place = TimePlace::kStored;
  if (text.size() > 1 && (text.back() == 'Z' || text.back() == 'z') &&
      (ParseTime(text.substr(0, text.size() - 1), ignored, place) ||
       ParseTimeOfDay(text.substr(0, text.size() - 1), ignored))) {
    zone = text.substr(text.size() - 1);
    return true;
  }
  for (const std::size_t length : {std::size_t{6}, std::size_t{5},
                                   std::size_t{3}}) {  // +01:00, +0100, +01
    if (text.size() <= length) continue;
    const std::string_view tail = text.substr(text.size() - length);
    const std::string_view head = text.substr(0, text.size() - length);
    // A date alone does not count as a head here; it needs a "T" or a space, and so a clock part,
    // before a numeric offset is taken for a zone.
    const bool clock = ParseTimeOfDay(head, ignored) ||
                       (ParseTime(head, ignored, place) &&
                        head.find_first_of("T ") != std::string_view::npos);
    if ((tail[0] == '+' || tail[0] == '-') && clock) {
      zone = tail;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseTimeBound(std::string_view text, const Clock& clock,
                    std::int64_t unix_now_ms, std::int64_t& time_ms,
                    TimePlace& place, std::string& why) {
  const std::string_view given = Trimmed(text);
  place = TimePlace::kStored;
  std::int64_t now_ms = 0;
  // Done before the text is looked at, so when now cannot be stored even a full date is refused.
  if (!clock.StoredAt(unix_now_ms, now_ms)) {
    why = "now lies beyond the times a day file can hold";
    return false;
  }
  // An instant is read on the clock; one that leaves the stored times lies
  // on the side it went.
  const auto stored = [&](std::int64_t unix_ms, int side) {
    if (!clock.StoredAt(unix_ms, time_ms) || time_ms == kNoTime) {
      place = side < 0 ? TimePlace::kBeforeAll : TimePlace::kAfterAll;
    }
  };
  // A day or a time of day that leaves the stored times lies on the side
  // of the end that now is near.
  const TimePlace near_end =
      now_ms < 0 ? TimePlace::kBeforeAll : TimePlace::kAfterAll;
  if (given == "now") {
    time_ms = now_ms;
    return true;
  }
  std::int64_t days = 0;
  std::int64_t ms_of_day = 0;
  const std::size_t space = given.find(' ');
  // The word must be lower case. Alone it means the start of that day, as ms_of_day is still 0;
  // with a time after it, "yesterday 8:30" adds 30600000. A bad time after the word falls through
  // to the error.
  if (DayWord(given.substr(0, space), days) &&
      (space == std::string_view::npos ||
       ParseTimeOfDay(Trimmed(given.substr(space)), ms_of_day))) {
    if (!DayTime(now_ms, days, ms_of_day, time_ms)) place = near_end;
    return true;
  }
  if (ParseTime(given, time_ms, place)) return true;
  if (ParseTimeOfDay(given, ms_of_day)) {
    if (!DayTime(now_ms, 0, ms_of_day, time_ms)) place = near_end;
    return true;
  }
  std::int64_t unix_ms = 0;
  int sign = 0;
  const Parsed unix_time = ParseUnixTime(given, unix_ms, sign);
  if (unix_time != Parsed::kNo) {
    if (unix_time == Parsed::kTooFar) {
      place = sign < 0 ? TimePlace::kBeforeAll : TimePlace::kAfterAll;
    } else {
      stored(unix_ms, sign);
    }
    return true;
  }
  std::int64_t span = 0;
  Parsed parsed = Parsed::kNo;
  // The digits must follow the sign directly, so "- 1h" is refused. The "ago" form counts back and
  // takes no sign of its own.
  if (!given.empty() && (given[0] == '-' || given[0] == '+')) {
    sign = given[0] == '-' ? -1 : 1;
    parsed = ParseSpan(given.substr(1), span);
  } else if (given.size() > 4 && given.substr(given.size() - 4) == " ago") {
    sign = -1;
    parsed = ParseSpan(Trimmed(given.substr(0, given.size() - 4)), span);
  }
  if (parsed != Parsed::kNo) {
    // A span is of elapsed time: across a change of the clock's offset
    // "-1h" is the instant an hour ago, as that clock read it.
    std::int64_t instant = 0;
    if (parsed == Parsed::kTooFar ||
        !Offset(unix_now_ms, sign, span, instant)) {
      place = sign < 0 ? TimePlace::kBeforeAll : TimePlace::kAfterAll;
    } else {
      stored(instant, sign);
    }
    return true;
  }
  std::string zone;
  // Tried only after every accepted form has failed; it just picks a more helpful message.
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

// For callers that need an actual time: out of range becomes an error here, and time_ms is written
// only on success.
bool ParseTimeWords(std::string_view text, const Clock& clock,
                    std::int64_t unix_now_ms, std::int64_t& time_ms,
                    std::string& why) {
  TimePlace place = TimePlace::kStored;
  std::int64_t time = 0;
  if (!ParseTimeBound(text, clock, unix_now_ms, time, place, why)) {
    return false;
  }
  if (place != TimePlace::kStored) {
    why = "it lies beyond the times a day file can hold";
    return false;
  }
  time_ms = time;
  return true;
}

bool ParseTimeWords(std::string_view text, std::int64_t now_ms,
                    std::int64_t& time_ms, std::string& why) {
  return ParseTimeWords(text, Clock::Utc(), now_ms, time_ms, why);
}

bool ParseTimeBound(std::string_view text, std::int64_t now_ms,
                    std::int64_t& time_ms, TimePlace& place, std::string& why) {
  return ParseTimeBound(text, Clock::Utc(), now_ms, time_ms, place, why);
}

}  // namespace day
