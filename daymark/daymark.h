// Daymark: appends one 35-byte mark record to the day file "YYMMDD.txt" of
// the given date in the calling process's current working directory.
//
// The function is exported under its C++ decorated name (with g++ on Linux
// "_Z7Daymarkiiidittttiiii"); a host that loads the library at run time binds
// that name. It returns nothing and reports nothing: it never throws, leaves
// errno as it found it, and writes nothing for a date with no day-file name
// (year below 0, month or day outside 0 to 99).
#ifndef DAYMARK_H_
#define DAYMARK_H_

#include <cstdint>

#if defined(_WIN32)
#define DAYMARK_API
#else
#define DAYMARK_API __attribute__((visibility("default")))
#endif

// year, month, day: name the day file (only the year is taken modulo 100).
// time_1904: seconds since 1904-01-01 00:00:00, stored as milliseconds since
//   1970-01-01 00:00:00, truncated toward zero.
// number, value1 to value4: stored unchanged.
// flag_a, flag_b, flag_m, flag_t: a flag counts as set only when it is 1;
//   exactly one set flag gives kind 'A', 'B', 'M' or 'T', anything else 'X'.
DAYMARK_API void Daymark(std::int32_t year, std::int32_t month,
                         std::int32_t day, double time_1904,
                         std::int32_t number, std::uint16_t flag_a,
                         std::uint16_t flag_b, std::uint16_t flag_m,
                         std::uint16_t flag_t, std::int32_t value1,
                         std::int32_t value2, std::int32_t value3,
                         std::int32_t value4);

#endif  // DAYMARK_H_
