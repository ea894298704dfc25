// SPDX-License-Identifier: MIT
// Decimal digits written straight into a buffer, two at a time from a
// table: the readers write several numbers per record, and this is where
// general formatting spends its time.
#ifndef DAYFILE_DECIMAL_H_
#define DAYFILE_DECIMAL_H_

#include <cstdint>
#include <cstring>

namespace dayfile {

namespace decimal_detail {

struct PairTable {
  char digits[200];
  constexpr PairTable() : digits() {
    for (int i = 0; i < 100; ++i) {
      digits[2 * i] = static_cast<char>('0' + i / 10);
      digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr PairTable kPairs{};

inline void Pair(char* out, std::uint32_t value) {
  std::memcpy(out, kPairs.digits + 2 * value, 2);
}

// Exactly eight digits, zero-padded.
inline void EightDigits(char* out, std::uint32_t value) {
  const std::uint32_t high = value / 10000, low = value % 10000;
  Pair(out, high / 100);
  Pair(out + 2, high % 100);
  Pair(out + 4, low / 100);
  Pair(out + 6, low % 100);
}

}  // namespace decimal_detail

// `value` (below 100) as exactly two digits.
inline char* PutTwoDigits(char* out, unsigned value) {
  decimal_detail::Pair(out, value);
  return out + 2;
}

namespace decimal_detail {

// 1 to 4 digits of `value` (below 10000), no padding.
inline char* UpToFour(char* out, std::uint32_t value) {
  if (value < 100) {
    if (value < 10) {
      *out = static_cast<char>('0' + value);
      return out + 1;
    }
    Pair(out, value);
    return out + 2;
  }
  const std::uint32_t high = value / 100, low = value % 100;
  if (high < 10) {
    *out = static_cast<char>('0' + high);
    Pair(out + 1, low);
    return out + 3;
  }
  Pair(out, high);
  Pair(out + 2, low);
  return out + 4;
}

// Exactly four digits, zero-padded.
inline void FourDigits(char* out, std::uint32_t value) {
  Pair(out, value / 100);
  Pair(out + 2, value % 100);
}

}  // namespace decimal_detail

// `value` in decimal, no padding; returns the end. In 32-bit arithmetic and
// with no loop: most numbers in a record fit there, and this runs several
// times per record shown.
inline char* PutUnsigned32(char* out, std::uint32_t value) {
  using namespace decimal_detail;
  if (value < 10000) return UpToFour(out, value);
  if (value < 100000000) {
    char* p = UpToFour(out, value / 10000);
    FourDigits(p, value % 10000);
    return p + 4;
  }
  char* p = UpToFour(out, value / 100000000);  // 1 or 2 digits
  EightDigits(p, value % 100000000);
  return p + 8;
}

inline char* PutUnsigned(char* out, std::uint64_t value) {
  if (value <= 0xffffffffu) return PutUnsigned32(out, static_cast<std::uint32_t>(value));
  // Eight digits at a time from the right, each in 32-bit arithmetic.
  const auto low = static_cast<std::uint32_t>(value % 100000000);
  value /= 100000000;
  char* p;
  if (value <= 0xffffffffu) {
    p = PutUnsigned32(out, static_cast<std::uint32_t>(value));
  } else {
    const auto middle = static_cast<std::uint32_t>(value % 100000000);
    p = PutUnsigned32(out, static_cast<std::uint32_t>(value / 100000000));
    decimal_detail::EightDigits(p, middle);
    p += 8;
  }
  decimal_detail::EightDigits(p, low);
  return p + 8;
}

inline char* PutSigned(char* out, std::int64_t value) {
  if (value < 0) {
    *out++ = '-';
    return PutUnsigned(out, 0 - static_cast<std::uint64_t>(value));
  }
  return PutUnsigned(out, static_cast<std::uint64_t>(value));
}

}  // namespace dayfile

#endif  // DAYFILE_DECIMAL_H_
