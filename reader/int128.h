// SPDX-License-Identifier: MIT
// A signed 128-bit integer for exact sums of values: the compiler's own
// where it has one, and otherwise (32-bit targets, such as the x86 build of
// daycat.exe) a small two's-complement type with the few operations the
// sums and their bucket arithmetic use.
#ifndef READER_INT128_H_
#define READER_INT128_H_

#include <cstdint>

namespace day {

#if defined(__SIZEOF_INT128__)

__extension__ typedef __int128 Int128;

#else

class Int128 {
 public:
  constexpr Int128() = default;
  constexpr Int128(std::int64_t value)  // NOLINT: as the built-in converts
      : hi_(value < 0 ? ~std::uint64_t{0} : 0),
        lo_(static_cast<std::uint64_t>(value)) {}

  explicit operator std::int64_t() const {
    return static_cast<std::int64_t>(lo_);
  }
  explicit operator int() const { return static_cast<int>(lo_); }
  explicit operator double() const {
    if (Negative()) {
      const Int128 magnitude = -*this;
      // The least value is its own negation.
      if (magnitude.Negative())
        return -170141183460469231731687303715884105728.0;
      return -static_cast<double>(magnitude);
    }
    return static_cast<double>(hi_) * 18446744073709551616.0 +
           static_cast<double>(lo_);
  }

  friend Int128 operator+(Int128 a, Int128 b) {
    Int128 sum;
    sum.lo_ = a.lo_ + b.lo_;
    sum.hi_ = a.hi_ + b.hi_ + (sum.lo_ < a.lo_ ? 1 : 0);
    return sum;
  }
  friend Int128 operator-(Int128 a, Int128 b) { return a + -b; }
  Int128 operator-() const {
    Int128 negated;
    negated.lo_ = ~lo_ + 1;
    negated.hi_ = ~hi_ + (negated.lo_ == 0 ? 1 : 0);
    return negated;
  }
  Int128& operator+=(Int128 b) { return *this = *this + b; }
  Int128& operator-=(Int128 b) { return *this = *this - b; }

  // The low 128 bits of the product, as two's complement wants.
  friend Int128 operator*(Int128 a, Int128 b) {
    const std::uint64_t a0 = a.lo_ & 0xffffffffu, a1 = a.lo_ >> 32;
    const std::uint64_t b0 = b.lo_ & 0xffffffffu, b1 = b.lo_ >> 32;
    const std::uint64_t low = a0 * b0;
    const std::uint64_t middle1 = a1 * b0 + (low >> 32);
    const std::uint64_t middle2 = a0 * b1 + (middle1 & 0xffffffffu);
    Int128 product;
    product.lo_ = (middle2 << 32) | (low & 0xffffffffu);
    product.hi_ = a1 * b1 + (middle1 >> 32) + (middle2 >> 32) + a.hi_ * b.lo_ +
                  a.lo_ * b.hi_;
    return product;
  }
  // Truncated toward zero, as the built-in divides.
  friend Int128 operator/(Int128 a, Int128 b) {
    Int128 quotient, remainder;
    DivideMagnitudes(a, b, quotient, remainder);
    return quotient;
  }
  friend Int128 operator%(Int128 a, Int128 b) {
    Int128 quotient, remainder;
    DivideMagnitudes(a, b, quotient, remainder);
    return remainder;
  }
  Int128& operator/=(Int128 b) { return *this = *this / b; }

  friend bool operator==(Int128 a, Int128 b) {
    return a.hi_ == b.hi_ && a.lo_ == b.lo_;
  }
  friend bool operator!=(Int128 a, Int128 b) { return !(a == b); }
  friend bool operator<(Int128 a, Int128 b) {
    const auto ah = static_cast<std::int64_t>(a.hi_);
    const auto bh = static_cast<std::int64_t>(b.hi_);
    return ah != bh ? ah < bh : a.lo_ < b.lo_;
  }
  friend bool operator>(Int128 a, Int128 b) { return b < a; }
  friend bool operator<=(Int128 a, Int128 b) { return !(b < a); }
  friend bool operator>=(Int128 a, Int128 b) { return !(a < b); }

 private:
  bool Negative() const { return (hi_ >> 63) != 0; }

  // Long division of the magnitudes, bit by bit; signs as the built-in
  // gives them (the remainder takes the dividend's). Only the text of a
  // sum divides, a digit at a time.
  static void DivideMagnitudes(Int128 a, Int128 b, Int128& quotient,
                               Int128& remainder) {
    const bool negative_a = a.Negative(), negative_b = b.Negative();
    const Int128 n = negative_a ? -a : a, d = negative_b ? -b : b;
    Int128 q, r;
    for (int bit = 127; bit >= 0; --bit) {
      r = Shifted(r);
      const std::uint64_t word = bit >= 64 ? n.hi_ : n.lo_;
      r.lo_ |= (word >> (bit % 64)) & 1;
      if (!LessUnsigned(r, d)) {
        r = r - d;
        if (bit >= 64) {
          q.hi_ |= std::uint64_t{1} << (bit - 64);
        } else {
          q.lo_ |= std::uint64_t{1} << bit;
        }
      }
    }
    quotient = negative_a != negative_b ? -q : q;
    remainder = negative_a ? -r : r;
  }
  static Int128 Shifted(Int128 v) {
    Int128 out;
    out.hi_ = (v.hi_ << 1) | (v.lo_ >> 63);
    out.lo_ = v.lo_ << 1;
    return out;
  }
  static bool LessUnsigned(Int128 a, Int128 b) {
    return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_;
  }

  std::uint64_t hi_ = 0, lo_ = 0;
};

#endif

}  // namespace day

#endif  // READER_INT128_H_
