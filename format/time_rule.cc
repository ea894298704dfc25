// SPDX-License-Identifier: MIT
#include "format/time_rule.h"

namespace day {

std::int64_t ToUnixMillis(double time_1904) {
  // Kept as two steps so the order of the arithmetic is the one that defines
  // the stored value; each step rounds to double.
  const double seconds_1970 = time_1904 - kSeconds1904To1970;
  const double millis = seconds_1970 * 1000.0;

  // Converting a NaN or out-of-range double to an integer is undefined, so
  // the range is decided in double arithmetic first. Both bounds are exact
  // powers of two; -2^63 itself converts, 2^63 does not. NaN fails both tests.
  constexpr double kLow = -9223372036854775808.0;  // -2^63
  constexpr double kHigh = 9223372036854775808.0;  // 2^63
  if (!(millis >= kLow && millis < kHigh)) return kNoTime;
  return static_cast<std::int64_t>(millis);  // truncates toward zero
}

}  // namespace day
