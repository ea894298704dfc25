// SPDX-License-Identifier: MIT
#include "dayseal.h"

#include "append.h"
#include "records.h"
#include "time_rule.h"

void Dayseal(std::int32_t year, std::int32_t month, std::int32_t day,
             double time_1904, std::int32_t value1, std::int32_t value2,
             std::int32_t value3, std::int32_t value4, std::int32_t value5) {
  // In the record the values come before the time, unlike the arguments.
  const dayfile::ClosingRecord record = {
      {value1, value2, value3, value4, value5},
      dayfile::ToUnixMillis(time_1904),
  };
  dayfile::ClosingRecordBytes bytes;
  dayfile::EncodeClosingRecord(record, bytes);
  dayfile::AppendToDayFile(year, month, day, bytes.data(), bytes.size());
}
