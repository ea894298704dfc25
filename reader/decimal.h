// SPDX-License-Identifier: MIT
// Decimal digits written straight into a buffer: numbers below 10^4 copied
// from a table of all of them, longer 32-bit ones with the same work for
// every length, longer 64-bit ones eight digits at a time in one word, and
// a record's values as a row, with no branch on each one's length where
// their lengths are mixed. The readers write several numbers per record,
// and this is where general formatting spends its time.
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

// Exactly eight digits of `value` (below 10^8), zero-padded.
inline void EightDigitsAtOnce(char* out, std::uint32_t value) {
  StoreLanes(out, EightDigitLanes(value) + kZeros);
}

// How many digits a 32-bit value has, with no branch: its highest bit
// chooses a row that, added to the value, carries into the upper word once
// the value reaches the power of ten inside the row's range.
struct DigitCountTable {
  std::uint64_t add[32];
  constexpr DigitCountTable() : add() {
    for (int bit = 0; bit < 32; ++bit) {
      const std::uint64_t least = std::uint64_t{1} << bit;
      std::uint64_t power = 10;
      std::uint64_t digits = 1;
      while (power <= least) {
        power *= 10;
        ++digits;
      }
      // Below `power` a value of this row has `digits` digits, one more
      // from there on (no 32-bit value reaches 10^10).
      add[bit] =
          power <= 0xffffffffu ? ((digits + 1) << 32) - power : digits << 32;
    }
  }
};
inline constexpr DigitCountTable kDigitCounts{};

inline int HighestBit(std::uint32_t value) {
#if defined(__GNUC__)
  return 31 - __builtin_clz(value | 1);
#else
  int bit = 0;
  while (bit < 31 && (value >> (bit + 1)) != 0) ++bit;
  return bit;
#endif
}

inline unsigned DigitCount32(std::uint32_t value) {
  return static_cast<unsigned>((value + kDigitCounts.add[HighestBit(value)]) >>
                               32);
}

// Every number below 10^4 as exactly four digits, the first in the lowest
// byte of its word whatever the host's order (40 KB).
struct FourDigitTable {
  std::uint32_t lanes[10000];
  constexpr FourDigitTable() : lanes() {
    for (std::uint32_t v = 0; v < 10000; ++v) {
      lanes[v] = ('0' + v / 1000) | ('0' + v / 100 % 10) << 8 |
                 ('0' + v / 10 % 10) << 16 | ('0' + v % 10) << 24;
    }
  }
};
inline constexpr FourDigitTable kFourDigits{};

// 1 to 10 digits of `value`, with the same work whatever their count, so
// that values of mixed lengths cost no mispredicted branch: all ten split
// out by two divisions by constants and table loads, then stored shifted
// past the count's leading zeros (selects, not branches). Writes 16 bytes.
inline char* AnyLength32(char* out, std::uint32_t value) {
  const unsigned n = DigitCount32(value);
  const std::uint32_t high = value / 100000000;  // 0 to 42
  const std::uint32_t rest = value - high * 100000000;
  const std::uint32_t middle = rest / 10000;
  const std::uint64_t low =
      kFourDigits.lanes[middle] |
      std::uint64_t{kFourDigits.lanes[rest - middle * 10000]} << 32;
  const std::uint64_t pair = kFourDigits.lanes[high] >> 16;  // its last two
  const bool wide = n > 8;
  // Each shift stays below 64 bits, whichever of the two is kept.
  const std::uint64_t head =
      wide ? pair >> (8 * ((10 - n) & 1)) : low >> (8 * ((8 - n) & 7));
  StoreLanes(out, head);
  // Past the end when not wide: what follows is written over it.
  StoreLanes(out + (wide ? n - 8 : n), low);
  return out + n;
}

inline std::uint32_t Magnitude(std::int32_t value) {
  return value < 0 ? 0 - static_cast<std::uint32_t>(value)
                   : static_cast<std::uint32_t>(value);
}

}  // namespace decimal_detail

// Room a number needs at `out`: its sign and 20 digits. The writers below may
// store up to 16 bytes from where a short number's digits begin; what
// follows is written over it.
constexpr std::size_t kDecimalRoom = 21;

// `value` in decimal, no padding; returns the end. In 32-bit arithmetic and
// with no loop: most numbers in a record fit there, and this runs several
// times per record shown. Short ones from the table, any longer one with
// the same work for every length (one branch, not one per length).
inline char* PutUnsigned32(char* out, std::uint32_t value) {
  using namespace decimal_detail;
  if (value < 10000) return UpToFour(out, value);
  return AnyLength32(out, value);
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
  return PutUnsigned32(out + (value < 0), decimal_detail::Magnitude(value));
}

// The values of a record, each after what `before(p, i)` writes before
// value i; returns the end. One test per row chooses how: a row whose
// values are all short (below 10^4, as in many hosts' files) copies each
// from the table of short numbers; a row with any longer value writes each
// with the same work for every length, so that rows of mixed lengths cost
// no mispredicted branch per value. Each value needs kDecimalRoom.
template <std::size_t N, typename Before>
inline char* PutSignedRow(char* out, const std::int32_t (&values)[N],
                          Before before) {
  using namespace decimal_detail;
  std::uint32_t magnitudes[N];
  std::uint32_t any = 0;
  for (std::size_t i = 0; i < N; ++i) {
    magnitudes[i] = Magnitude(values[i]);
    any |= magnitudes[i];
  }
  // The bits of all of them at once: below 10^4 only where each is (a row
  // of short values whose bits reach it goes the longer way, to the same
  // text).
  if (any < 10000) {
    for (std::size_t i = 0; i < N; ++i) {
      out = before(out, i);
      *out = '-';
      out = UpToFour(out + (values[i] < 0), magnitudes[i]);
    }
  } else {
    for (std::size_t i = 0; i < N; ++i) {
      out = before(out, i);
      *out = '-';
      out = AnyLength32(out + (values[i] < 0), magnitudes[i]);
    }
  }
  return out;
}

}  // namespace day

#endif  // READER_DECIMAL_H_
