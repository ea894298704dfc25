/*
 * Unpacks the bytes of one whole record into a struct by fixed layout offsets, checking neither
 * tags, kind nor length, so callers must pass bytes already framed, such as those of a kMark or
 * kClosing Entry from RecordScanner.
 */
#include "record_reader.h"

#include "coding.h"

namespace dayfile {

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
