// Reading day files back: decoding the two record layouts and framing a byte
// stream into entries. The writers never read; this is for the tools.
//
// Framing: at each position a mark record is recognised when its 35 bytes
// hold "BON" at the start, a kind letter at its place and "EON" at the end;
// a closing record when its 40 bytes start with "EOE" "BOT" and end with
// "EOT" "EOF". Any other byte is unrecognised; a run of them is one entry,
// and scanning goes on at the next byte, so a reader picks up the next whole
// record after foreign content, a torn record or a truncated tail.
#ifndef DAYFILE_RECORD_READER_H_
#define DAYFILE_RECORD_READER_H_

#include <cstddef>
#include <cstdint>

#include "records.h"

namespace dayfile {

bool IsMarkRecordAt(const std::uint8_t* bytes);     // needs kMarkRecordSize
bool IsClosingRecordAt(const std::uint8_t* bytes);  // needs kClosingRecordSize

MarkRecord DecodeMarkRecord(const std::uint8_t* bytes);
ClosingRecord DecodeClosingRecord(const std::uint8_t* bytes);

struct Entry {
  enum class Kind { kMark, kClosing, kUnrecognised };
  Kind kind;
  std::uint64_t offset;  // from the start of the stream
  std::uint64_t length;  // 35, 40, or the length of an unrecognised run
  MarkRecord mark;       // for kMark
  ClosingRecord closing;  // for kClosing
};

// Frames a stream fed in blocks of any size. Memory stays constant: the
// caller keeps the undecided tail of each block (at most one record's worth)
// and offers it again, followed by more bytes.
class RecordScanner {
 public:
  // The longest tail that Scan can leave undecided.
  static constexpr std::size_t kMaxPending = kClosingRecordSize - 1;

  // Scans `bytes`, which continue the stream right after what earlier calls
  // consumed. Calls sink(const Entry&) for each entry decided and returns how
  // many bytes were consumed; the rest must be offered again. With
  // `at_end`, everything is decided and consumed. An unrecognised run is
  // reported once it ends, so it may span calls.
  template <typename Sink>
  std::size_t Scan(const std::uint8_t* bytes, std::size_t size, bool at_end,
                   Sink&& sink);

 private:
  template <typename Sink>
  void EndRun(Sink& sink);

  std::uint64_t offset_ = 0;      // stream offset of bytes[0]
  std::uint64_t run_start_ = 0;   // of the pending unrecognised run
  std::uint64_t run_length_ = 0;  // 0: no run pending
};

template <typename Sink>
void RecordScanner::EndRun(Sink& sink) {
  if (run_length_ == 0) return;
  Entry entry = {};
  entry.kind = Entry::Kind::kUnrecognised;
  entry.offset = run_start_;
  entry.length = run_length_;
  run_length_ = 0;
  sink(static_cast<const Entry&>(entry));
}

template <typename Sink>
std::size_t RecordScanner::Scan(const std::uint8_t* bytes, std::size_t size,
                                bool at_end, Sink&& sink) {
  std::size_t pos = 0;
  while (pos < size) {
    const std::size_t left = size - pos;
    // Undecided until a closing record would fit, unless the stream ends.
    if (left < kClosingRecordSize && !at_end) break;
    const std::uint8_t* p = bytes + pos;
    Entry entry = {};
    if (left >= kMarkRecordSize && IsMarkRecordAt(p)) {
      entry.kind = Entry::Kind::kMark;
      entry.length = kMarkRecordSize;
      entry.mark = DecodeMarkRecord(p);
    } else if (left >= kClosingRecordSize && IsClosingRecordAt(p)) {
      entry.kind = Entry::Kind::kClosing;
      entry.length = kClosingRecordSize;
      entry.closing = DecodeClosingRecord(p);
    } else {
      if (run_length_ == 0) run_start_ = offset_ + pos;
      ++run_length_;
      ++pos;
      continue;
    }
    EndRun(sink);
    entry.offset = offset_ + pos;
    sink(static_cast<const Entry&>(entry));
    pos += entry.length;
  }
  offset_ += pos;
  if (at_end) EndRun(sink);
  return pos;
}

}  // namespace dayfile

#endif  // DAYFILE_RECORD_READER_H_
