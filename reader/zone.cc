// SPDX-License-Identifier: MIT
#include "reader/zone.h"

#include <algorithm>
#include <cstddef>

#include "reader/time_text.h"

namespace day {

namespace {

// Turns zone data into an answer to one question: how many seconds a zone's clock is ahead of UTC
// at a given Unix second. FromZoneFile decodes the binary tables into ascending transitions with
// an offset for each, and hands the text footer to FromRule, which parses it with RuleText.
// OffsetAt then searches the transitions, and for times after the last one computes the year's two
// changes from the rule through DayIn. Both parsers build a local Zone and assign it to the
// caller's only on success, so a failed parse leaves that one as it was.
constexpr std::int64_t kSecondsPerDay = 86400;

// Reads four bytes, highest first. There is no bounds check here: the caller must have made sure
// that at + 4 bytes exist.
std::uint32_t Big32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // bytes already gathered.
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::int64_t Big64(std::string_view bytes, std::size_t at) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const std::uint64_t value =
      static_cast<std::uint64_t>(Big32(bytes, at)) << 32 | Big32(bytes, at + 4);
  return static_cast<std::int64_t>(value);
}

// The reading of a footer rule, from `pos` on.
class RuleText {
 public:
  explicit RuleText(std::string_view text) : text_(text) {}

  // A rule must be used up entirely: FromRule refuses text left over after a rule that otherwise
  // parses.
  bool Done() const { return pos_ == text_.size(); }
  // Moves on only when the character matches, so optional parts can be tried in turn without
  // stepping back.
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // "EST", or "<+09>" where the name has digits or signs.
  bool Name() {
    const std::size_t first = pos_;
    if (Take('<')) {
      while (pos_ < text_.size() && text_[pos_] != '>') ++pos_;
      // The count includes both brackets, so more than 2 means at least one character between
      // them: "<>" is refused.
      return Take('>') && pos_ - first > 2;
    }
    while (pos_ < text_.size() && IsLetter(text_[pos_])) ++pos_;
    return pos_ - first >= 3;
  }
  bool AtName() const {
    return pos_ < text_.size() && (text_[pos_] == '<' || IsLetter(text_[pos_]));
  }

  // "[+-]hh[:mm[:ss]]" as signed seconds, hours up to `most_hours`.
  bool Seconds(int most_hours, std::int32_t& seconds) {
    const bool negative = Take('-');
    if (!negative) Take('+');
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      // Minutes and seconds are optional, but once a colon is taken its digits must follow: "5"
      // and "5:30" pass, "5:" does not.
      if (i > 0 && !Take(':')) break;
      const std::size_t first = pos_;
      while (pos_ < text_.size() && pos_ - first < 3 && text_[pos_] >= '0' &&
             text_[pos_] <= '9') {
        parts[i] = parts[i] * 10 + (text_[pos_++] - '0');
      }
      // The first part may have one to three digits, the later ones exactly two and at most 59.
      if (pos_ == first || (i > 0 && (pos_ - first != 2 || parts[i] > 59))) {
        return false;
      }
    }
    if (parts[0] > most_hours) return false;
    // "5:30" gives (5 * 60 + 30) * 60 + 0 = 19800.
    seconds = (parts[0] * 60 + parts[1]) * 60 + parts[2];
    if (negative) seconds = -seconds;
    return true;
  }
  bool AtOffset() const {
    return pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-' ||
                                   (text_[pos_] >= '0' && text_[pos_] <= '9'));
  }

  // Reads at most three digits, so the value cannot overflow; a fourth digit stays unread and
  // fails whatever is expected next.
  bool Number(int least, int most, int& value) {
    const std::size_t first = pos_;
    value = 0;
    while (pos_ < text_.size() && pos_ - first < 3 && text_[pos_] >= '0' &&
           text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_++] - '0');
    }
    return pos_ > first && value >= least && value <= most;
  }

  // "Mm.w.d", "Jn" or "n", then "/time" if given.
  bool Day(Zone::RuleDay& day) {
    using Form = Zone::RuleDay::Form;
    if (Take('M')) {
      day.form = Form::kMonthWeekDay;
      if (!Number(1, 12, day.month) || !Take('.') || !Number(1, 5, day.week) ||
          !Take('.') || !Number(0, 6, day.weekday)) {
        return false;
      }
    } else if (Take('J')) {
      day.form = Form::kNoLeapDay;
      if (!Number(1, 365, day.day)) return false;
    } else {
      day.form = Form::kDayOfYear;
      if (!Number(0, 365, day.day)) return false;
    }
    // Without a slash, day.seconds keeps its default of 02:00. With one, the time may be negative
    // or run to 167 hours, and so fall on another day than the one named.
    return !Take('/') || Seconds(167, day.seconds);
  }

 private:
  static bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsLeap(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The day (since 1970-01-01) that `day` names in `year`.
std::int64_t DayIn(std::int64_t year, const Zone::RuleDay& day) {
  using Form = Zone::RuleDay::Form;
  const std::int64_t new_year = ToDays(year, 1, 1);
  if (day.form == Form::kDayOfYear) return new_year + day.day;
  if (day.form == Form::kNoLeapDay) {
    // Jn counts as if 29 February did not exist, so J60 is 1 March in every year: 59 days after
    // new year, and one more in a leap year.
    return new_year + day.day - 1 + (IsLeap(year) && day.day >= 60 ? 1 : 0);
  }
  const auto month = static_cast<unsigned>(day.month);
  const std::int64_t first = ToDays(year, month, 1);
  // Day 0 was a Thursday, weekday 4 counting from Sunday as 0. The second modulo brings the
  // negative remainders of days before 1970 into 0 to 6.
  const std::int64_t first_weekday = ((first + 4) % 7 + 7) % 7;  // Thursday
  // M10.5.0 in 2026: 1 October is a Thursday, so the first Sunday is the 4th; four weeks on is 1
  // November, which the loop below takes back to 25 October.
  std::int64_t found = first + (day.weekday - first_weekday + 7) % 7 +
                       std::int64_t{7} * (day.week - 1);
  const unsigned next_month = month == 12 ? 1 : month + 1;
  const std::int64_t after =
      ToDays(month == 12 ? year + 1 : year, next_month, 1);
  while (found >= after) found -= 7;  // week 5: the last in the month
  return found;
}

}  // namespace

std::int32_t Zone::Rule::OffsetAt(std::int64_t unix_seconds) const {
  if (!has_summer) return standard;
  std::int64_t days = 0, rest = 0;
  // The year is taken from the standard clock, not from UTC, as the two differ around new year.
  // Rounding down keeps times before 1970 on the right day.
  FloorDivide(unix_seconds + standard, kSecondsPerDay, days, rest);
  const std::int64_t year = FromDays(days).year;
  // Summer time starts by the standard clock and ends by the summer one.
  const std::int64_t starts =
      DayIn(year, start) * kSecondsPerDay + start.seconds - standard;
  const std::int64_t ends =
      DayIn(year, end) * kSecondsPerDay + end.seconds - summer;
  // Where summer spans new year, as in the southern hemisphere, the start falls after the end
  // within one year, and summer is everything outside the gap between them. The second of a change
  // already has the new offset.
  const bool in_summer = starts < ends
                             ? unix_seconds >= starts && unix_seconds < ends
                             : !(unix_seconds >= ends && unix_seconds < starts);
  return in_summer ? summer : standard;
}

bool Zone::FromRule(std::string_view text, Zone& zone, std::string& why) {
  RuleText rule(text);
  Rule parsed;
  std::int32_t west = 0;
  bool ok = rule.Name() && rule.Seconds(24, west);
  // A rule writes offsets as hours west of UTC, the opposite sign to the one kept here: "EST5"
  // gives -18000 and "JST-9" gives 32400.
  parsed.standard = -west;
  if (ok && rule.AtName()) {
    parsed.has_summer = rule.Name();
    // Summer time is one hour ahead of standard unless the rule gives its own offset.
    parsed.summer = parsed.standard + 3600;
    if (parsed.has_summer && rule.AtOffset()) {
      ok = rule.Seconds(24, west);
      parsed.summer = -west;
    }
    ok = ok && parsed.has_summer;
    if (ok && rule.Take(',')) {
      ok = rule.Day(parsed.start) && rule.Take(',') && rule.Day(parsed.end);
    } else if (ok) {
      // No dates: the rule POSIX leaves to the system, the usual one.
      parsed.start.form = parsed.end.form = RuleDay::Form::kMonthWeekDay;
      // Weekday and time keep their defaults, so these are the second Sunday of March and the
      // first Sunday of November, both at 02:00.
      parsed.start.month = 3, parsed.start.week = 2;
      parsed.end.month = 11, parsed.end.week = 1;
    }
  }
  if (!ok || !rule.Done()) {
    why = "its rule '" + std::string(text) + "' cannot be read";
    return false;
  }
  zone = Zone();
  zone.has_rule_ = true;
  zone.rule_ = parsed;
  return true;
}

bool Zone::FromZoneFile(std::string_view bytes, Zone& zone, std::string& why) {
  constexpr std::size_t kHeader = 44;
  // Set in advance for all the plain returns of false below. A footer rule that cannot be read
  // replaces it, and success clears it.
  why = "it is not a zone file";
  if (bytes.size() < kHeader || bytes.substr(0, 4) != "TZif") return false;
  // Version 2 and later repeat the data with 64-bit times after the
  // 32-bit block, then give the rule for the times after them.
  const bool wide = bytes[4] != '\0';
  std::size_t at = 0;
  std::size_t counts[6] = {};  // isut, isstd, leap, time, type, char
  // Each count is at most the file's size, so that no sum of them
  // overflows even where a size is 32 bits.
  const auto read_header = [&]() {
    if (bytes.size() - at < kHeader || bytes.substr(at, 4) != "TZif") {
      return false;
    }
    for (std::size_t i = 0; i < 6; ++i) {
      counts[i] = Big32(bytes, at + 20 + 4 * i);
      if (counts[i] > bytes.size()) return false;
    }
    at += kHeader;
    return true;
  };
  const auto block_size = [&](std::size_t time_size) {
    return counts[3] * (time_size + 1) + counts[4] * 6 + counts[5] +
           counts[2] * (time_size + 4) + counts[1] + counts[0];
  };
  if (!read_header()) return false;
  std::size_t time_size = 4;
  if (wide) {
    // Checked before moving on, so that at never passes the end and the subtractions from
    // bytes.size() cannot wrap around.
    if (block_size(4) > bytes.size() - at) return false;
    at += block_size(4);
    if (!read_header()) return false;
    time_size = 8;
  }
  const std::size_t times = counts[3], types = counts[4];
  // At least one type is needed, as the first gives the offset before any transition. The size
  // check here covers all the table reads below.
  if (types == 0 || block_size(time_size) > bytes.size() - at) return false;
  Zone parsed;
  // The block holds all the times, then one type index byte for each, then the types at six bytes
  // apiece, of which only the leading four, the offset, are used.
  const std::size_t indices = at + times * time_size;
  const std::size_t type_table = indices + times;
  std::vector<std::int32_t> type_offsets(types);
  for (std::size_t i = 0; i < types; ++i) {
    type_offsets[i] =
        static_cast<std::int32_t>(Big32(bytes, type_table + 6 * i));
    // No zone's clock is a day or more from UTC.
    if (type_offsets[i] <= -86400 || type_offsets[i] >= 86400) return false;
  }
  parsed.first_offset_ = type_offsets[0];
  for (std::size_t i = 0; i < times; ++i) {
    // The 32-bit value is made signed before it widens, so that times before 1970 stay negative.
    const std::int64_t when =
        time_size == 8 ? Big64(bytes, at + 8 * i)
                       : static_cast<std::int32_t>(Big32(bytes, at + 4 * i));
    const auto type = static_cast<unsigned char>(bytes[indices + i]);
    // The index must name an existing type, and the times must strictly ascend, because OffsetAt
    // finds its place by binary search.
    if (type >= types || (i > 0 && when <= parsed.transitions_.back())) {
      return false;
    }
    parsed.transitions_.push_back(when);
    parsed.offsets_.push_back(type_offsets[type]);
  }
  at += block_size(time_size);
  if (wide && at < bytes.size()) {
    const std::string_view footer = bytes.substr(at);
    // The footer is the rule between two newlines. An empty one is accepted and leaves the zone
    // without a rule, so its last offset holds from then on.
    const std::size_t end = footer.find('\n', 1);
    if (footer[0] != '\n' || end == std::string_view::npos) return false;
    const std::string_view rule = footer.substr(1, end - 1);
    if (!rule.empty()) {
      Zone ruled;
      if (!FromRule(rule, ruled, why)) return false;
      parsed.has_rule_ = true;
      parsed.rule_ = ruled.rule_;
    }
  }
  zone = std::move(parsed);
  why.clear();
  return true;
}

std::int32_t Zone::OffsetAt(std::int64_t unix_seconds) const {
  if (transitions_.empty()) {
    return has_rule_ ? rule_.OffsetAt(unix_seconds) : first_offset_;
  }
  if (unix_seconds < transitions_.front()) return first_offset_;
  // The second of the last transition itself still comes from the table; the rule takes over only
  // after it.
  if (unix_seconds > transitions_.back() && has_rule_) {
    return rule_.OffsetAt(unix_seconds);
  }
  const auto after =
      std::upper_bound(transitions_.begin(), transitions_.end(), unix_seconds);
  // upper_bound gives the first transition later than the time, so the one before it is in force.
  // With transitions at 100 and 200, time 100 gives entry 0 and 250 entry 1; the check against the
  // first transition keeps the index from going below 0.
  return offsets_[static_cast<std::size_t>(after - transitions_.begin()) - 1];
}

}  // namespace day
