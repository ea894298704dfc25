// SPDX-License-Identifier: MIT
// Stored times as people read them: milliseconds since 1970-01-01 as an ISO
// 8601 date and time with no zone, since the stored clock is whatever the
// writer's caller counted.
#ifndef READER_TIME_TEXT_H_
#define READER_TIME_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace day {

// `a` divided by `b` (> 0) rounded down, with the remainder that goes with
// it (0 <= remainder < b): a time before 1970 counts back from the start
// of its day or second, not towards 1970.
inline void FloorDivide(std::int64_t a, std::int64_t b, std::int64_t& quotient,
                        std::int64_t& remainder) {
  quotient = a / b;
  remainder = a % b;
  if (remainder < 0) {
    remainder += b;
    --quotient;
  }
}

// A proleptic Gregorian date.
struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};
// Days since 1970-01-01 to a date and back (no overflow for the days of
// the stored times).
CivilDate FromDays(std::int64_t days);
std::int64_t ToDays(std::int64_t year, unsigned month, unsigned day);

// Room for the longest text FormatTime writes (a 9-digit expanded year).
constexpr std::size_t kMaxTimeText = 40;

// Writes "YYYY-MM-DDTHH:MM:SS.mmm" (proleptic Gregorian, correct before 1970
// too) into `out` and returns its length. A year outside 0000 to 9999 takes
// the expanded form, a sign and at least four digits ("-0001", "+10000").
// Writes nothing and returns 0 for the marker of a time that could not be
// stored (the most negative 64-bit value).
std::size_t FormatTime(std::int64_t time_ms, char* out);

// Writes what FormatTime writes (into room for kMaxTimeText bytes, which it
// may use all of), faster for times that fall on the day of the one before:
// the date part is kept from one call to the next, since a day file's
// records mostly share their day.
class TimeFormatter {
 public:
  std::size_t Format(std::int64_t time_ms, char* out);

 private:
  std::int64_t day_ = 0;
  bool has_day_ = false;
  char date_[kMaxTimeText] = {};  // "YYYY-MM-DDT"
  std::size_t date_size_ = 0;
};

// Where a time read from text lies against the times a day file can hold
// (after the most negative 64-bit value, the marker of no time, up to the
// greatest).
enum class TimePlace { kStored, kBeforeAll, kAfterAll };

// Reads a time written as FormatTime writes it, expanded years too, with
// any trailing part left out ("2026-12-22", "2026-12-22T08",
// "2026-12-22T08:30", "2026-12-22T08:30:00", "+10000-01-01") and a space
// allowed for the "T"; a part left out counts as its start, and the
// fraction of a second may have any number of digits (those past the
// millisecond are dropped). False for anything else, and for a time beyond
// the stored ones.
bool ParseTime(std::string_view text, std::int64_t& time_ms);
// The same, but a well-written time beyond the stored ones is read too:
// `place` says on which side it lies (and `time_ms` then means nothing).
bool ParseTime(std::string_view text, std::int64_t& time_ms, TimePlace& place);

// "H[H]:MM[:SS[.f...]]" as milliseconds since the start of its day.
bool ParseTimeOfDay(std::string_view text, std::int64_t& ms_of_day);

}  // namespace day

#endif  // READER_TIME_TEXT_H_
