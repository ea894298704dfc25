// SPDX-License-Identifier: MIT
#include "writer/append.h"

#include "format/day_file_name.h"
#include "writer/file.h"

namespace day {

// Builds the file name from the date and passes it on with the record; a rejected date returns
// before any file is touched.
void AppendToDayFile(std::int32_t year, std::int32_t month, std::int32_t day,
                     const std::uint8_t* record, std::size_t size) noexcept {
  DayFileName name;
  if (!BuildDayFileName(year, month, day, name)) return;
  AppendWholeToFile(name.text, record, size);
}

}  // namespace day
