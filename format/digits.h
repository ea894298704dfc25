// SPDX-License-Identifier: MIT
// Decimal digits as the day file's name has them: each picked from
// "0123456789" by its value. The readers write the two-digit parts of a
// time the same way.
#ifndef FORMAT_DIGITS_H_
#define FORMAT_DIGITS_H_

namespace day {

constexpr char kDecimalDigits[] = "0123456789";

// `value` (below 100) as exactly two digits; returns the end.
inline char* PutTwoDigits(char* out, unsigned value) {
  out[0] = kDecimalDigits[value / 10];
  out[1] = kDecimalDigits[value % 10];
  return out + 2;
}

}  // namespace day

#endif  // FORMAT_DIGITS_H_
