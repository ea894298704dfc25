// SPDX-License-Identifier: MIT
// Decimal digits written straight into a buffer: numbers below 10^4 copied
// from a table of all of them, longer ones eight digits at a time in one
// word. The readers write several numbers per record, and this is where
// general formatting spends its time.
#ifndef READER_DECIMAL_H_
#define READER_DECIMAL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/digits.h"

namespace day {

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

}  // namespace decimal_detail

namespace decimal_detail {

// Every number below 1000 as exactly three digits, in four bytes each.
struct ThreeDigitTable {
  char digits[1000][4];
  constexpr ThreeDigitTable() : digits() {
    for (int v = 0; v < 1000; ++v) {
      digits[v][0] = static_cast<char>('0' + v / 100);
      digits[v][1] = static_cast<char>('0' + v / 10 % 10);
      digits[v][2] = static_cast<char>('0' + v % 10);
    }
  }
};
inline constexpr ThreeDigitTable kThreeDigits{};

}  // namespace decimal_detail

// `value` (below 1000) as exactly three digits, the milliseconds of a time;
// writes 4 bytes.
inline char* PutThreeDigits(char* out, unsigned value) {
  std::memcpy(out, decimal_detail::kThreeDigits.digits[value], 4);
  return out + 3;
}

namespace decimal_detail {

// The eight digits of `value` (below 10^8), zero-padded, one per byte and
// the first in the lowest byte, as numbers 0 to 9: all eight are split out
// at once by multiplications in 32-, 16- and 8-bit lanes of one word, in
// place of a division per pair.
inline std::uint64_t EightDigitLanes(std::uint32_t value) {
  // Four and four digits in 32-bit lanes, the leading four in the low lane.
  std::uint64_t t = (value / 10000) | (std::uint64_t{value % 10000} << 32);
  // Each lane (below 10^4) into two pairs: x * 10486 >> 20 is x / 100 there.
  std::uint64_t q = ((t * 10486) >> 20) & 0x0000007F0000007FULL;
  t = q | ((t - q * 100) << 16);
  // Each pair (below 100) into two digits: x * 103 >> 10 is x / 10 there.
  q = ((t * 103) >> 10) & 0x000F000F000F000FULL;
  return q | ((t - q * 10) << 8);
}

// Writes the eight bytes of `lanes`, lowest first, whatever the host's order.
inline void StoreLanes(char* out, std::uint64_t lanes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, &lanes, 8);
#else
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(lanes >> (8 * i));
#endif
}

constexpr std::uint64_t kZeros = 0x3030303030303030ULL;  // '0' in every lane

// Bytes before the first nonzero lane (`lanes` is not 0).
inline int LeadingZeroLanes(std::uint64_t lanes) {
#if defined(__GNUC__)
  return __builtin_ctzll(lanes) / 8;
#else
  int n = 0;
  while ((lanes & 0xFF) == 0) {
    lanes >>= 8;
    ++n;
  }
  return n;
#endif
}

// The digits of every number below 10^4, unpadded, four bytes each, and
// how many there are (50 KB). A copy and a load take the place of the
// divisions and of the branches on the length: most values in a record are
// short, and of every length.
struct SmallTable {
  char digits[10000][4];
  unsigned char size[10000];
  constexpr SmallTable() : digits(), size() {
    for (int v = 0; v < 10000; ++v) {
      const int n = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
      int x = v;
      for (int i = n - 1; i >= 0; --i) {
        digits[v][i] = static_cast<char>('0' + x % 10);
        x /= 10;
      }
      size[v] = static_cast<unsigned char>(n);
    }
  }
};
inline constexpr SmallTable kSmall{};

// 1 to 4 digits of `value` (below 10^4), no padding; writes 4 bytes.
inline char* UpToFour(char* out, std::uint32_t value) {
  std::memcpy(out, kSmall.digits[value], 4);
  return out + kSmall.size[value];
}

// 5 to 8 digits of `value` (10^4 to 10^8 - 1), no padding; writes 8 bytes.
inline char* FiveToEight(char* out, std::uint32_t value) {
  const std::uint64_t lanes = EightDigitLanes(value);
  const int zeros = LeadingZeroLanes(lanes);
  StoreLanes(out, (lanes + kZeros) >> (8 * zeros));
  return out + 8 - zeros;
}

// Exactly eight digits of `value` (below 10^8), zero-padded.
inline void EightDigitsAtOnce(char* out, std::uint32_t value) {
  StoreLanes(out, EightDigitLanes(value) + kZeros);
}

}  // namespace decimal_detail

// Room a number needs at `out`: its sign and 20 digits. The writers below may
// store up to 8 bytes past a short number's end; what follows is written
// over it.
constexpr std::size_t kDecimalRoom = 21;

// `value` in decimal, no padding; returns the end. In 32-bit arithmetic and
// with no loop: most numbers in a record fit there, and this runs several
// times per record shown.
inline char* PutUnsigned32(char* out, std::uint32_t value) {
  using namespace decimal_detail;
  if (value < 10000) return UpToFour(out, value);
  if (value < 100000000) return FiveToEight(out, value);
  char* p = UpToFour(out, value / 100000000);  // 1 or 2 digits
  EightDigitsAtOnce(p, value % 100000000);
  return p + 8;
}

inline char* PutUnsigned(char* out, std::uint64_t value) {
  using namespace decimal_detail;
  if (value <= 0xffffffffu)
    return PutUnsigned32(out, static_cast<std::uint32_t>(value));
  // Eight digits at a time from the right, each in 32-bit arithmetic.
  const auto low = static_cast<std::uint32_t>(value % 100000000);
  value /= 100000000;
  char* p;
  if (value < 100000000) {
    p = PutUnsigned32(out, static_cast<std::uint32_t>(value));
  } else {
    const auto middle = static_cast<std::uint32_t>(value % 100000000);
    p = UpToFour(out, static_cast<std::uint32_t>(value / 100000000));
    EightDigitsAtOnce(p, middle);
    p += 8;
  }
  EightDigitsAtOnce(p, low);
  return p + 8;
}

// How many digits PutUnsigned writes for `value`: the count that its bit
// length suggests (1233 / 4096 is about log10 2), one less below that power
// of ten.
inline int DecimalDigits(std::uint64_t value) {
  static constexpr std::uint64_t kPowers[20] = {1ULL,
                                                10ULL,
                                                100ULL,
                                                1000ULL,
                                                10000ULL,
                                                100000ULL,
                                                1000000ULL,
                                                10000000ULL,
                                                100000000ULL,
                                                1000000000ULL,
                                                10000000000ULL,
                                                100000000000ULL,
                                                1000000000000ULL,
                                                10000000000000ULL,
                                                100000000000000ULL,
                                                1000000000000000ULL,
                                                10000000000000000ULL,
                                                100000000000000000ULL,
                                                1000000000000000000ULL,
                                                10000000000000000000ULL};
#if defined(__GNUC__)
  const int bits = 64 - __builtin_clzll(value | 1);
#else
  int bits = 1;
  while (bits < 64 && (value >> bits) != 0) ++bits;
#endif
  const int guess = (bits * 1233) >> 12;
  // `| 1` makes 0 one digit and moves no other value across a power of ten.
  return guess + ((value | 1) >= kPowers[guess] ? 1 : 0);
}

// A minus sign is written in any case and kept only for a negative value,
// so the sign costs no branch.
inline char* PutSigned(char* out, std::int64_t value) {
  *out = '-';
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative
                                      ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  return PutUnsigned(out + negative, magnitude);
}

inline char* PutSigned(char* out, std::int32_t value) {
  *out = '-';
  const bool negative = value < 0;
  const std::uint32_t magnitude = negative
                                      ? 0 - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  return PutUnsigned32(out + negative, magnitude);
}

}  // namespace day

#endif  // READER_DECIMAL_H_
