// SPDX-License-Identifier: MIT
// Times as people type them, for --since and --until and the Python
// package alike: a stored time ("2026-12-22T10:00"), a time of day
// ("10:00", today), a day ("today", "yesterday", "tomorrow"), "now", or a
// time before or after now ("-1h", "+30m", "2 days ago"). Day files keep no
// time zone, so "now" is this machine's local clock read as the stored
// clock, and a time that names a zone is refused.
#ifndef READER_TIME_WORDS_H_
#define READER_TIME_WORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace day {

// What a time may be written as, for messages.
constexpr char kTimeWords[] =
    "YYYY-MM-DD[THH[:MM[:SS[.fff]]]], HH:MM[:SS], now, today, yesterday, "
    "tomorrow, -1h, +30m, -2d or 1 hour ago";

// `text` as stored milliseconds, `now_ms` being now on the stored clock.
// False with `why` set (a sentence fragment that says what is wrong).
bool ParseTimeWords(std::string_view text, std::int64_t now_ms,
                    std::int64_t& time_ms, std::string& why);

}  // namespace day

#endif  // READER_TIME_WORDS_H_
