// SPDX-License-Identifier: MIT
// The stored time of a record: the caller's seconds since 1904-01-01 become
// signed 64-bit milliseconds since 1970-01-01, on whatever clock the caller
// counted (no zone, daylight-saving or leap-second adjustment).
#ifndef FORMAT_TIME_RULE_H_
#define FORMAT_TIME_RULE_H_

#include <cstdint>

namespace day {

// Seconds from 1904-01-01 00:00:00 to 1970-01-01 00:00:00.
constexpr double kSeconds1904To1970 = 2082844800.0;

// Stored in place of a time that is not a number or does not fit in 64 bits.
constexpr std::int64_t kNoTime = INT64_MIN;

// (time_1904 - kSeconds1904To1970) * 1000, subtraction first, truncated
// toward zero; kNoTime when that product is NaN or outside the int64 range.
std::int64_t ToUnixMillis(double time_1904);

}  // namespace day

#endif  // FORMAT_TIME_RULE_H_
