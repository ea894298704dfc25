// SPDX-License-Identifier: MIT
#include "format/day_file_name.h"

#include <cassert>

namespace day {

namespace {

constexpr char kDigits[] = "0123456789";

void PutTwoDigits(char* dst, std::int32_t value) {
  assert(value >= 0 && value <= 99);
  dst[0] = kDigits[value / 10];
  dst[1] = kDigits[value % 10];
}

}  // namespace

bool IsDayFileDate(std::int32_t year, std::int32_t month, std::int32_t day) {
  return year >= 0 && month >= 0 && month <= 99 && day >= 0 && day <= 99;
}

bool BuildDayFileName(std::int32_t year, std::int32_t month, std::int32_t day,
                      DayFileName& name) {
  if (!IsDayFileDate(year, month, day)) return false;
  PutTwoDigits(name.text + 0, year % 100);
  PutTwoDigits(name.text + 2, month);
  PutTwoDigits(name.text + 4, day);
  static_assert(sizeof(kDayFileExtension) - 1 + 6 == kDayFileNameLength,
                "six digits and the extension fill the name");
  for (std::size_t i = 0; i < sizeof(kDayFileExtension); ++i) {
    name.text[6 + i] = kDayFileExtension[i];  // copies the terminating NUL too
  }
  return true;
}

}  // namespace day
