// SPDX-License-Identifier: MIT
// The two record kinds of a day file and their byte layouts. Every offset,
// size and tag of the format is defined here and nowhere else.
//
// Fields follow one another with no alignment, gaps or terminators:
//   tag     3 bytes, ASCII letters, no NUL
//   int32   4 bytes, two's complement, little-endian
//   time_ms 8 bytes, two's complement, little-endian, ms since 1970-01-01
//   kind    1 byte, ASCII letter
//
// Mark record, 35 bytes:
//   0 "BON" | 3 number | 7 time_ms | 15 kind | 16 value1 | 20 value2
//   | 24 value3 | 28 value4 | 32 "EON"
// Closing record, 40 bytes:
//   0 "EOE" | 3 "BOT" | 6 value1 | 10 value2 | 14 value3 | 18 value4
//   | 22 value5 | 26 time_ms | 34 "EOT" | 37 "EOF"
#ifndef FORMAT_RECORDS_H_
#define FORMAT_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/coding.h"

namespace day {

constexpr std::size_t kTagSize = 3;

// The kind letters a mark record may hold.
constexpr char kKindA = 'A';
constexpr char kKindB = 'B';
constexpr char kKindM = 'M';
constexpr char kKindT = 'T';
constexpr char kKindX = 'X';  // no flag set, or more than one

constexpr bool IsKindLetter(char kind) {
  return kind == kKindA || kind == kKindB || kind == kKindM || kind == kKindT ||
         kind == kKindX;
}

namespace mark_layout {
constexpr std::size_t kBeginTag = 0;
constexpr std::size_t kNumber = 3;
constexpr std::size_t kTime = 7;
constexpr std::size_t kKind = 15;
constexpr std::size_t kValues = 16;  // value1 to value4, 4 bytes each
constexpr std::size_t kValueCount = 4;
constexpr std::size_t kEndTag = 32;
constexpr std::size_t kSize = 35;
constexpr char kBegin[kTagSize + 1] = "BON";
constexpr char kEnd[kTagSize + 1] = "EON";
static_assert(kValues + 4 * kValueCount == kEndTag, "values end at the tag");
static_assert(kEndTag + kTagSize == kSize, "the tag ends the record");
}  // namespace mark_layout

namespace closing_layout {
constexpr std::size_t kBeginTag1 = 0;
constexpr std::size_t kBeginTag2 = 3;
constexpr std::size_t kValues = 6;  // value1 to value5, 4 bytes each
constexpr std::size_t kValueCount = 5;
constexpr std::size_t kTime = 26;
constexpr std::size_t kEndTag1 = 34;
constexpr std::size_t kEndTag2 = 37;
constexpr std::size_t kSize = 40;
constexpr char kBegin1[kTagSize + 1] = "EOE";
constexpr char kBegin2[kTagSize + 1] = "BOT";
constexpr char kEnd1[kTagSize + 1] = "EOT";
constexpr char kEnd2[kTagSize + 1] = "EOF";
static_assert(kValues + 4 * kValueCount == kTime, "the time follows values");
static_assert(kEndTag2 + kTagSize == kSize, "the tag ends the record");
}  // namespace closing_layout

constexpr std::size_t kMarkRecordSize = mark_layout::kSize;
constexpr std::size_t kClosingRecordSize = closing_layout::kSize;

struct MarkRecord {
  std::int32_t number;
  std::int64_t time_ms;
  char kind;
  std::int32_t values[mark_layout::kValueCount];
};

struct ClosingRecord {
  std::int32_t values[closing_layout::kValueCount];
  std::int64_t time_ms;
};

using MarkRecordBytes = std::array<std::uint8_t, kMarkRecordSize>;
using ClosingRecordBytes = std::array<std::uint8_t, kClosingRecordSize>;

void EncodeMarkRecord(const MarkRecord& record, MarkRecordBytes& out);
void EncodeClosingRecord(const ClosingRecord& record, ClosingRecordBytes& out);

// The inverse of the encoders, inline: readers decode each record they
// show. Each needs the record's whole size of bytes.
inline MarkRecord DecodeMarkRecord(const std::uint8_t* bytes) {
  namespace L = mark_layout;
  MarkRecord record;
  record.number = DecodeFixed32(bytes + L::kNumber);
  record.time_ms = DecodeFixed64(bytes + L::kTime);
  record.kind = static_cast<char>(bytes[L::kKind]);
  for (std::size_t i = 0; i < L::kValueCount; ++i) {
    record.values[i] = DecodeFixed32(bytes + L::kValues + 4 * i);
  }
  return record;
}

inline ClosingRecord DecodeClosingRecord(const std::uint8_t* bytes) {
  namespace L = closing_layout;
  ClosingRecord record;
  for (std::size_t i = 0; i < L::kValueCount; ++i) {
    record.values[i] = DecodeFixed32(bytes + L::kValues + 4 * i);
  }
  record.time_ms = DecodeFixed64(bytes + L::kTime);
  return record;
}

// The stored time of a whole record, without decoding the rest.
inline std::int64_t MarkTimeAt(const std::uint8_t* bytes) {
  return DecodeFixed64(bytes + mark_layout::kTime);
}
inline std::int64_t ClosingTimeAt(const std::uint8_t* bytes) {
  return DecodeFixed64(bytes + closing_layout::kTime);
}

}  // namespace day

#endif  // FORMAT_RECORDS_H_
