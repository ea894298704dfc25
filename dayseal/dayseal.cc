// SPDX-License-Identifier: MIT
#include "dayseal.h"

#include "format/records.h"
#include "format/time_rule.h"
#include "writer/append.h"

void Dayseal(std::int32_t year, std::int32_t month, std::int32_t day,
             double time_1904, std::int32_t value1, std::int32_t value2,
             std::int32_t value3, std::int32_t value4, std::int32_t value5) {
  // In the record the values come before the time, unlike the arguments.
  const day::ClosingRecord record = {
      {value1, value2, value3, value4, value5},
      day::ToUnixMillis(time_1904),
  };
  day::ClosingRecordBytes bytes;
  day::EncodeClosingRecord(record, bytes);
  day::AppendToDayFile(year, month, day, bytes.data(), bytes.size());
}
