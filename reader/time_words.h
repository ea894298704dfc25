// SPDX-License-Identifier: MIT
// Times as people type them, for --since and --until and the Python
// package alike: a stored time ("2026-12-22T10:00"), a time of day
// ("10:00", "2:05", today), a day ("today", "yesterday", "tomorrow"), a day
// and a time of day ("yesterday 23:00"), "now", a Unix time ("@1797935415")
// or a time before or after now ("-1h", "+30m", "-1h30m", "2 days ago").
// Day files keep no time zone: the Clock says which zone's clock they
// count, and so which stored time now, a Unix time or a span from now is;
// a time typed with a zone of its own is refused.
#ifndef READER_TIME_WORDS_H_
#define READER_TIME_WORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "reader/clock.h"
#include "reader/time_text.h"

namespace day {

// What a time may be written as, for messages.
constexpr char kTimeWords[] =
    "YYYY-MM-DD[THH[:MM[:SS[.fff]]]], HH:MM[:SS], now, today, yesterday, "
    "tomorrow (a time of day may follow), @UNIX_SECONDS, -1h, +30m, "
    "-1h30m, -2d or 1 hour ago";

// `text` as stored milliseconds on `clock`, now being `unix_now_ms`
// (milliseconds since 1970-01-01 UTC). False with `why` set (a sentence
// fragment that says what is wrong).
bool ParseTimeWords(std::string_view text, const Clock& clock,
                    std::int64_t unix_now_ms, std::int64_t& time_ms,
                    std::string& why);

// The same for a bound of a window: a time beyond the stored ones is read
// too ("+300000000-01-01", "+9999999999d"), and `place` says on which side
// it lies (`time_ms` then means nothing).
bool ParseTimeBound(std::string_view text, const Clock& clock,
                    std::int64_t unix_now_ms, std::int64_t& time_ms,
                    TimePlace& place, std::string& why);

// Both with `now_ms` given on the stored clock itself (a UTC clock).
bool ParseTimeWords(std::string_view text, std::int64_t now_ms,
                    std::int64_t& time_ms, std::string& why);
bool ParseTimeBound(std::string_view text, std::int64_t now_ms,
                    std::int64_t& time_ms, TimePlace& place, std::string& why);

}  // namespace day

#endif  // READER_TIME_WORDS_H_
