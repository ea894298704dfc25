// SPDX-License-Identifier: MIT
#include "daymark.h"

#include "daymark/fold_kind.h"
#include "format/records.h"
#include "format/time_rule.h"
#include "writer/append.h"

// The date and time_1904 travel separately: the date only picks the file, the time is only stored
// in the record, and nothing here compares them.
void Daymark(std::int32_t year, std::int32_t month, std::int32_t day,
             double time_1904, std::int32_t number, std::uint16_t flag_a,
             std::uint16_t flag_b, std::uint16_t flag_m, std::uint16_t flag_t,
             std::int32_t value1, std::int32_t value2, std::int32_t value3,
             std::int32_t value4) {
  // In the record the number comes before the time, unlike the arguments.
  const day::MarkRecord record = {
      number,
      day::ToUnixMillis(time_1904),
      daymark::FoldKind(flag_a, flag_b, flag_m, flag_t),
      {value1, value2, value3, value4},
  };
  // Needs no initial value, since EncodeMarkRecord fills all 35 bytes, from "BON" through "EON".
  day::MarkRecordBytes bytes;
  day::EncodeMarkRecord(record, bytes);
  day::AppendToDayFile(year, month, day, bytes.data(), bytes.size());
}
