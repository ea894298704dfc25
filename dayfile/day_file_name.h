// The name of a day file: "YYMMDD.txt", two digits each of year mod 100,
// month and day, with no directory part, so it resolves against the host
// process's current working directory.
#ifndef DAYFILE_DAY_FILE_NAME_H_
#define DAYFILE_DAY_FILE_NAME_H_

#include <cstddef>
#include <cstdint>

namespace dayfile {

constexpr std::size_t kDayFileNameLength = 10;

struct DayFileName {
  char text[kDayFileNameLength + 1];  // NUL-terminated for the file layer
};

// True when a two-digit name exists for the date: year 0 or more, month and
// day from 0 to 99. Only the year is reduced modulo 100.
bool IsDayFileDate(std::int32_t year, std::int32_t month, std::int32_t day);

// Fills `name` and returns true for a date inside the domain; returns false
// and leaves `name` untouched otherwise, since no two-digit name exists and a
// negative remainder would pick a character from outside the digit table.
bool BuildDayFileName(std::int32_t year, std::int32_t month, std::int32_t day,
                      DayFileName& name);

}  // namespace dayfile

#endif  // DAYFILE_DAY_FILE_NAME_H_
