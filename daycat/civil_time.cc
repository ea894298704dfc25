#include "civil_time.h"

#include <fmt/format.h>

#include <cstring>

#include "time_rule.h"

namespace daycat {

namespace {

constexpr std::int64_t kMillisPerDay = 86400000;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// Days since 1970-01-01 to a proleptic Gregorian date. Counts in 400-year
// eras from 0000-03-01, so leap days fall at the end of each counted year.
CivilDate FromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);  // [0, 146096]
  const unsigned yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // [0, 365]
  const unsigned mp = (5 * doy + 2) / 153;  // March is 0
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 +
                            (month <= 2 ? 1 : 0);
  return {year, month, day};
}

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
  const std::uint64_t magnitude =
      year < 0 ? 0 - static_cast<std::uint64_t>(year)
               : static_cast<std::uint64_t>(year);
  if (magnitude < 1000) return PutDigits(p, static_cast<unsigned>(magnitude), 4);
  const fmt::format_int text(magnitude);
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

}  // namespace

std::size_t FormatTime(std::int64_t time_ms, char* out) {
  if (time_ms == dayfile::kNoTime) return 0;
  // Floor division, so times before 1970 count back from the day's start.
  std::int64_t days = time_ms / kMillisPerDay;
  std::int64_t ms_of_day = time_ms % kMillisPerDay;
  if (ms_of_day < 0) {
    ms_of_day += kMillisPerDay;
    --days;
  }
  const CivilDate date = FromDays(days);
  const auto ms = static_cast<unsigned>(ms_of_day);

  char* p = PutYear(out, date.year);
  *p++ = '-';
  p = PutDigits(p, date.month, 2);
  *p++ = '-';
  p = PutDigits(p, date.day, 2);
  *p++ = 'T';
  p = PutDigits(p, ms / 3600000, 2);
  *p++ = ':';
  p = PutDigits(p, ms / 60000 % 60, 2);
  *p++ = ':';
  p = PutDigits(p, ms / 1000 % 60, 2);
  *p++ = '.';
  p = PutDigits(p, ms % 1000, 3);
  return static_cast<std::size_t>(p - out);
}

}  // namespace daycat
