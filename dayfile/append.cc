// SPDX-License-Identifier: MIT
#include "append.h"

#include "day_file_name.h"
#include "file.h"

namespace dayfile {

// Builds the date's file name on the stack and appends the record there; a date without a name
// drops it silently.
void AppendToDayFile(std::int32_t year, std::int32_t month, std::int32_t day,
                     const std::uint8_t* record, std::size_t size) noexcept {
  DayFileName name;
  if (!BuildDayFileName(year, month, day, name)) return;
  AppendWholeToFile(name.text, record, size);
}

}  // namespace dayfile
