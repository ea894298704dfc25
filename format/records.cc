// SPDX-License-Identifier: MIT
#include "format/records.h"

#include <cassert>

#include "format/coding.h"

namespace day {

namespace {

// Copies three of the array's four chars. The NUL must stay out: after the end tag it would land
// one byte past the record.
void PutTag(std::uint8_t* dst, const char (&tag)[kTagSize + 1]) {
  for (std::size_t i = 0; i < kTagSize; ++i) {
    dst[i] = static_cast<std::uint8_t>(tag[i]);
  }
}

}  // namespace

void EncodeMarkRecord(const MarkRecord& record, MarkRecordBytes& out) {
  namespace L = mark_layout;
  // Readers recognise a mark only by one of these letters; any other would leave the record
  // unrecognised.
  assert(IsKindLetter(record.kind));
  std::uint8_t* p = out.data();
  PutTag(p + L::kBeginTag, L::kBegin);
  EncodeFixed32(p + L::kNumber, record.number);
  // The time starts at odd offset 7, which is fine because the encoder stores single bytes.
  EncodeFixed64(p + L::kTime, record.time_ms);
  p[L::kKind] = static_cast<std::uint8_t>(record.kind);
  for (std::size_t i = 0; i < L::kValueCount; ++i) {
    EncodeFixed32(p + L::kValues + 4 * i, record.values[i]);
  }
  PutTag(p + L::kEndTag, L::kEnd);
}

void EncodeClosingRecord(const ClosingRecord& record, ClosingRecordBytes& out) {
  namespace L = closing_layout;
  std::uint8_t* p = out.data();
  PutTag(p + L::kBeginTag1, L::kBegin1);
  PutTag(p + L::kBeginTag2, L::kBegin2);
  for (std::size_t i = 0; i < L::kValueCount; ++i) {
    // The last value, i = 4, fills bytes 22 to 25, right before the time at 26.
    EncodeFixed32(p + L::kValues + 4 * i, record.values[i]);
  }
  EncodeFixed64(p + L::kTime, record.time_ms);
  PutTag(p + L::kEndTag1, L::kEnd1);
  PutTag(p + L::kEndTag2, L::kEnd2);
}

}  // namespace day
