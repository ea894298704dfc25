// SPDX-License-Identifier: MIT
#include "reader/time_text.h"

#include <cstring>

#include "format/time_rule.h"
#include "reader/decimal.h"

namespace day {

namespace {

constexpr std::int64_t kMillisPerDay = 86400000;

}  // namespace

// Counts in 400-year eras from 0000-03-01, so leap days fall at the end of
// each counted year.
CivilDate FromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);  // [0, 146096]
  const unsigned yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;     // [0, 399]
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // [0, 365]
  const unsigned mp = (5 * doy + 2) / 153;                       // March is 0
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year =
      static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

namespace {

// Written by hand: this runs once per record shown, and padded fields are
// where general formatting spends its time.
char* PutDigits(char* p, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + digits;
}

// Four digits, or for years outside 0000 to 9999 a sign and at least four.
char* PutYear(char* p, std::int64_t year) {
  if (year >= 0 && year <= 9999) {
    return PutDigits(p, static_cast<unsigned>(year), 4);
  }
  *p++ = year < 0 ? '-' : '+';
  const std::uint64_t magnitude = year < 0
                                      ? 0 - static_cast<std::uint64_t>(year)
                                      : static_cast<std::uint64_t>(year);
  if (magnitude < 1000)
    return PutDigits(p, static_cast<unsigned>(magnitude), 4);
  return PutUnsigned(p, magnitude);
}

}  // namespace

std::int64_t ToDays(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);  // [0, 399]
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 +
                       day - 1;                                // [0, 365]
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // [0, 146096]
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

namespace {

bool IsLeap(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `digits` decimal digits at text[pos].
bool TakeDigits(const std::string_view text, std::size_t& pos, int digits,
                unsigned& value) {
  value = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
  }
  return true;
}

}  // namespace

namespace {

// "[T or space]HH[:MM[:SS[.f...]]]" from `pos`, or "H[H]:MM[:SS[.f...]]"
// with `lead` false, into milliseconds of the day: each later part
// optional, but only from the end; a fraction of any number of digits,
// those past the millisecond dropped.
bool ParseClock(std::string_view text, std::size_t& pos, bool lead,
                unsigned& ms_of_day) {
  unsigned parts[4] = {0, 0, 0, 0};  // hour, minute, second, millisecond
  static constexpr char kLead[4] = {'T', ':', ':', '.'};
  static constexpr unsigned kLimit[3] = {24, 60, 60};
  int i = lead ? 0 : 1;
  if (!lead) {
    // The hour alone may have one digit ("2:05").
    const int digits = text.size() - pos > 1 && text[pos + 1] == ':' ? 1 : 2;
    if (!TakeDigits(text, pos, digits, parts[0]) || parts[0] >= kLimit[0] ||
        pos >= text.size()) {
      return false;  // a time of day alone has at least its minutes
    }
  }
  for (; i < 4 && pos < text.size(); ++i) {
    const char c = text[pos++];
    if (c != kLead[i] && !(i == 0 && c == ' ')) return false;
    if (i < 3) {
      if (!TakeDigits(text, pos, 2, parts[i]) || parts[i] >= kLimit[i]) {
        return false;
      }
      continue;
    }
    const std::size_t first = pos;
    for (unsigned scale = 100;
         pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
         ++pos, scale /= 10) {
      parts[3] += static_cast<unsigned>(text[pos] - '0') * scale;
    }
    if (pos == first) return false;
  }
  ms_of_day = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3];
  return true;
}

}  // namespace

namespace {

// Four digits, or a sign and at least four (the expanded form). Digits far
// past the stored years are read but not counted, so that no number of
// them overflows.
bool TakeYear(std::string_view text, std::size_t& pos, std::int64_t& year) {
  constexpr std::int64_t kFar = 1000000000000;  // years
  const bool sign = pos < text.size() && (text[pos] == '+' || text[pos] == '-');
  const bool negative = sign && text[pos] == '-';
  if (sign) ++pos;
  const std::size_t first = pos;
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    if (value < kFar) value = value * 10 + (text[pos] - '0');
  }
  const std::size_t digits = pos - first;
  if (sign ? digits < 4 : digits != 4) return false;
  year = negative ? -value : value;
  return true;
}

}  // namespace

bool ParseTime(std::string_view text, std::int64_t& time_ms, TimePlace& place) {
  std::size_t pos = 0;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  if (!TakeYear(text, pos, year) || pos >= text.size() || text[pos++] != '-' ||
      !TakeDigits(text, pos, 2, month) || pos >= text.size() ||
      text[pos++] != '-' || !TakeDigits(text, pos, 2, day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  unsigned ms_of_day = 0;
  if (!ParseClock(text, pos, true, ms_of_day) || pos != text.size()) {
    return false;
  }
  const std::int64_t days = ToDays(year, month, day);
  // A day before 1970 is counted from the start of the next, less the rest
  // of the day: the first stored day starts before the 64-bit range does.
  std::int64_t time = 0;
  const bool fits =
      days >= 0
          ? !__builtin_mul_overflow(days, kMillisPerDay, &time) &&
                !__builtin_add_overflow(time, std::int64_t{ms_of_day}, &time)
          : !__builtin_mul_overflow(days + 1, kMillisPerDay, &time) &&
                !__builtin_add_overflow(
                    time, std::int64_t{ms_of_day} - kMillisPerDay, &time);
  if (!fits || time == kNoTime) {
    place = days < 0 ? TimePlace::kBeforeAll : TimePlace::kAfterAll;
  } else {
    place = TimePlace::kStored;
    time_ms = time;
  }
  return true;
}

bool ParseTime(std::string_view text, std::int64_t& time_ms) {
  TimePlace place = TimePlace::kStored;
  std::int64_t time = 0;
  if (!ParseTime(text, time, place) || place != TimePlace::kStored) {
    return false;
  }
  time_ms = time;
  return true;
}

bool ParseTimeOfDay(std::string_view text, std::int64_t& ms_of_day) {
  std::size_t pos = 0;
  unsigned ms = 0;
  if (!ParseClock(text, pos, false, ms) || pos != text.size()) return false;
  ms_of_day = ms;
  return true;
}

namespace {

void SplitDay(std::int64_t time_ms, std::int64_t& days, unsigned& ms) {
  std::int64_t ms_of_day = 0;
  FloorDivide(time_ms, kMillisPerDay, days, ms_of_day);
  ms = static_cast<unsigned>(ms_of_day);
}

// "YYYY-MM-DDT"
std::size_t PutDate(std::int64_t days, char* out) {
  const CivilDate date = FromDays(days);
  char* p = PutYear(out, date.year);
  *p++ = '-';
  p = PutTwoDigits(p, date.month);
  *p++ = '-';
  p = PutTwoDigits(p, date.day);
  *p++ = 'T';
  return static_cast<std::size_t>(p - out);
}

// "HH:MM:SS.mmm"
char* PutClock(char* p, unsigned ms) {
  p = PutTwoDigits(p, ms / 3600000);
  *p++ = ':';
  p = PutTwoDigits(p, ms / 60000 % 60);
  *p++ = ':';
  p = PutTwoDigits(p, ms / 1000 % 60);
  *p++ = '.';
  const unsigned milli = ms % 1000;
  *p++ = static_cast<char>('0' + milli / 100);
  return PutTwoDigits(p, milli % 100);
}

}  // namespace

std::size_t FormatTime(std::int64_t time_ms, char* out) {
  if (time_ms == kNoTime) return 0;
  std::int64_t days;
  unsigned ms;
  SplitDay(time_ms, days, ms);
  const std::size_t date = PutDate(days, out);
  return static_cast<std::size_t>(PutClock(out + date, ms) - out);
}

std::size_t TimeFormatter::Format(std::int64_t time_ms, char* out) {
  if (time_ms == kNoTime) return 0;
  std::int64_t days;
  unsigned ms;
  SplitDay(time_ms, days, ms);
  if (!has_day_ || days != day_) {
    date_size_ = PutDate(days, date_);
    day_ = days;
    has_day_ = true;
  }
  // A copy of fixed size where the date has four-digit years: a few moves,
  // not a call (out has room for kMaxTimeText bytes).
  static_assert(kMaxTimeText >= 16 + 12, "room for the copy and the clock");
  if (date_size_ <= 16) {
    std::memcpy(out, date_, 16);
  } else {
    std::memcpy(out, date_, date_size_);
  }
  return static_cast<std::size_t>(PutClock(out + date_size_, ms) - out);
}

}  // namespace day
