// SPDX-License-Identifier: MIT
#include "format/day_file_name.h"

#include <cassert>

#include "format/digits.h"

namespace day {

namespace {

// Callers check the range first: with NDEBUG the assert is gone, and 100 would pick index 10 of
// the digit table, its NUL.
void PutTwoDigitsOf(char* dst, std::int32_t value) {
  assert(value >= 0 && value <= 99);
  PutTwoDigits(dst, static_cast<unsigned>(value));
}

}  // namespace

// Not a calendar check: month 0 and day 99 both pass.
bool IsDayFileDate(std::int32_t year, std::int32_t month, std::int32_t day) {
  return year >= 0 && month >= 0 && month <= 99 && day >= 0 && day <= 99;
}

bool BuildDayFileName(std::int32_t year, std::int32_t month, std::int32_t day,
                      DayFileName& name) {
  if (!IsDayFileDate(year, month, day)) return false;
  // For 2024, 3, 7 the three pairs are 24, 03 and 07, giving "240307.txt".
  PutTwoDigitsOf(name.text + 0, year % 100);
  PutTwoDigitsOf(name.text + 2, month);
  PutTwoDigitsOf(name.text + 4, day);
  static_assert(sizeof(kDayFileExtension) - 1 + 6 == kDayFileNameLength,
                "six digits and the extension fill the name");
  // Five bytes land at 6 to 10, filling the 11-byte text.
  for (std::size_t i = 0; i < sizeof(kDayFileExtension); ++i) {
    name.text[6 + i] = kDayFileExtension[i];  // copies the terminating NUL too
  }
  return true;
}

}  // namespace day
