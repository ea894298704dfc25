// SPDX-License-Identifier: MIT
// The name of a day file: "YYMMDD.txt", two digits each of year mod 100,
// month and day, with no directory part, so it resolves against the host
// process's current working directory.
#ifndef FORMAT_DAY_FILE_NAME_H_
#define FORMAT_DAY_FILE_NAME_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace day {

constexpr std::size_t kDayFileNameLength = 10;
constexpr char kDayFileExtension[] = ".txt";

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

// True for a name the writers can make: six digits and ".txt". Readers use
// it to pick the day files out of a directory.
constexpr bool IsDayFileName(std::string_view name) {
  if (name.size() != kDayFileNameLength ||
      name.substr(6) != kDayFileExtension) {
    return false;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace day

#endif  // FORMAT_DAY_FILE_NAME_H_
