// Dayseal: appends one 40-byte closing record to the day file "YYMMDD.txt"
// of the given date in the calling process's current working directory.
//
// The function is exported under its C++ decorated name (with g++ on Linux
// "_Z7Daysealiiidiiiii"); a host that loads the library at run time binds
// that name. It returns nothing and reports nothing: it never throws, leaves
// errno as it found it, and writes nothing for a date with no day-file name
// (year below 0, month or day outside 0 to 99). A closing record does not
// end the file: later records for the same date are appended after it.
#ifndef DAYSEAL_H_
#define DAYSEAL_H_

#include <cstdint>

#if defined(_WIN32)
#define DAYSEAL_API
#else
#define DAYSEAL_API __attribute__((visibility("default")))
#endif

// year, month, day: name the day file (only the year is taken modulo 100).
// time_1904: seconds since 1904-01-01 00:00:00, stored as milliseconds since
//   1970-01-01 00:00:00, truncated toward zero.
// value1 to value5: stored unchanged, before the time.
DAYSEAL_API void Dayseal(std::int32_t year, std::int32_t month,
                         std::int32_t day, double time_1904,
                         std::int32_t value1, std::int32_t value2,
                         std::int32_t value3, std::int32_t value4,
                         std::int32_t value5);

#endif  // DAYSEAL_H_
