#include "record_reader.h"

#include <cstring>

#include "coding.h"

namespace dayfile {

namespace {

bool TagAt(const std::uint8_t* bytes, const char (&tag)[kTagSize + 1]) {
  return std::memcmp(bytes, tag, kTagSize) == 0;
}

}  // namespace

bool IsMarkRecordAt(const std::uint8_t* bytes) {
  namespace L = mark_layout;
  return TagAt(bytes + L::kBeginTag, L::kBegin) &&
         TagAt(bytes + L::kEndTag, L::kEnd) && IsKindLetter(static_cast<char>(bytes[L::kKind]));
}

bool IsClosingRecordAt(const std::uint8_t* bytes) {
  namespace L = closing_layout;
  return TagAt(bytes + L::kBeginTag1, L::kBegin1) &&
         TagAt(bytes + L::kBeginTag2, L::kBegin2) &&
         TagAt(bytes + L::kEndTag1, L::kEnd1) &&
         TagAt(bytes + L::kEndTag2, L::kEnd2);
}

MarkRecord DecodeMarkRecord(const std::uint8_t* bytes) {
  namespace L = mark_layout;
  MarkRecord record = {};
  record.number = DecodeFixed32(bytes + L::kNumber);
  record.time_ms = DecodeFixed64(bytes + L::kTime);
  record.kind = static_cast<char>(bytes[L::kKind]);
  for (std::size_t i = 0; i < L::kValueCount; ++i) {
    record.values[i] = DecodeFixed32(bytes + L::kValues + 4 * i);
  }
  return record;
}

ClosingRecord DecodeClosingRecord(const std::uint8_t* bytes) {
  namespace L = closing_layout;
  ClosingRecord record = {};
  for (std::size_t i = 0; i < L::kValueCount; ++i) {
    record.values[i] = DecodeFixed32(bytes + L::kValues + 4 * i);
  }
  record.time_ms = DecodeFixed64(bytes + L::kTime);
  return record;
}

}  // namespace dayfile
