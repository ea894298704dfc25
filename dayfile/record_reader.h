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
#include "coding.h"
#include "records.h"

namespace dayfile {

// The record tests run once per record of every file read, so each tag is
// checked with one little-endian word load and compare, not byte by byte.
namespace scan_detail {

constexpr std::uint64_t TagWord(const char (&tag)[kTagSize + 1]) {
  return static_cast<std::uint64_t>(static_cast<unsigned char>(tag[0])) |
         static_cast<std::uint64_t>(static_cast<unsigned char>(tag[1])) << 8 |
         static_cast<std::uint64_t>(static_cast<unsigned char>(tag[2])) << 16;
}

constexpr std::uint32_t KindMask() {
  std::uint32_t mask = 0;
  for (char kind : {kKindA, kKindB, kKindM, kKindT, kKindX}) {
    mask |= std::uint32_t{1} << (kind - 'A');
  }
  return mask;
}

inline std::uint32_t Word32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(DecodeFixed32(p));
}
inline std::uint64_t Word64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(DecodeFixed64(p));
}

}  // namespace scan_detail

// Needs kMarkRecordSize bytes.
inline bool IsMarkRecordAt(const std::uint8_t* bytes) {
  namespace L = mark_layout;
  using namespace scan_detail;
  static_assert(L::kBeginTag == 0 && L::kEndTag + kTagSize == L::kSize,
                "the words read stay inside the record");
  const unsigned kind_bit = static_cast<unsigned>(bytes[L::kKind]) - 'A';
  return (Word32(bytes + L::kBeginTag) & 0xffffff) == TagWord(L::kBegin) &&
         (Word32(bytes + L::kEndTag - 1) >> 8) == TagWord(L::kEnd) &&
         kind_bit < 32 && ((KindMask() >> kind_bit) & 1) != 0;
}

// Needs kClosingRecordSize bytes.
inline bool IsClosingRecordAt(const std::uint8_t* bytes) {
  namespace L = closing_layout;
  using namespace scan_detail;
  static_assert(L::kBeginTag2 == L::kBeginTag1 + kTagSize &&
                    L::kEndTag2 == L::kEndTag1 + kTagSize &&
                    L::kEndTag2 + kTagSize == L::kSize,
                "each pair of tags is one run of six bytes");
  constexpr std::uint64_t kBegin = TagWord(L::kBegin1) |
                                   TagWord(L::kBegin2) << 24;
  constexpr std::uint64_t kEnd = TagWord(L::kEnd1) | TagWord(L::kEnd2) << 24;
  return (Word64(bytes + L::kBeginTag1) & 0xffffffffffff) == kBegin &&
         (Word64(bytes + L::kEndTag1 - 2) >> 16) == kEnd;
}

MarkRecord DecodeMarkRecord(const std::uint8_t* bytes);
ClosingRecord DecodeClosingRecord(const std::uint8_t* bytes);

// One thing found in a stream. Records are handed over undecoded, since
// some readers only frame: decode `bytes` with the functions above.
struct Entry {
  enum class Kind { kMark, kClosing, kUnrecognised };
  Kind kind;
  std::uint64_t offset;  // from the start of the stream
  std::uint64_t length;  // 35, 40, or the length of an unrecognised run
  const std::uint8_t* bytes;  // the record, valid during the call; or null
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

  static constexpr std::size_t kPrefetchDistance = 2048;

  std::uint64_t offset_ = 0;      // stream offset of bytes[0]
  std::uint64_t run_start_ = 0;   // of the pending unrecognised run
  std::uint64_t run_length_ = 0;  // 0: no run pending
};

template <typename Sink>
void RecordScanner::EndRun(Sink& sink) {
  if (run_length_ == 0) return;
  const Entry entry = {Entry::Kind::kUnrecognised, run_start_, run_length_,
                       nullptr};
  run_length_ = 0;
  sink(entry);
}

template <typename Sink>
std::size_t RecordScanner::Scan(const std::uint8_t* bytes, std::size_t size,
                                bool at_end, Sink&& sink) {
  // Undecided until a closing record would fit, unless the stream ends.
  const std::size_t stop =
      at_end ? size : (size < kMaxPending ? 0 : size - kMaxPending);
  std::size_t pos = 0;
  while (pos < stop) {
    const std::size_t left = size - pos;
    const std::uint8_t* p = bytes + pos;
#if defined(__GNUC__)
    // Scanning is bound by memory: ask for what comes a little later, since
    // the hardware's own prefetching stops at each page boundary.
    if (left > kPrefetchDistance) __builtin_prefetch(p + kPrefetchDistance);
#endif
    // Each kind of record gets an entry of its own, fixed at compile time, so
    // a sink that ignores records costs nothing per record.
    if (left >= kMarkRecordSize && IsMarkRecordAt(p)) {
      EndRun(sink);
      sink(Entry{Entry::Kind::kMark, offset_ + pos, kMarkRecordSize, p});
      pos += kMarkRecordSize;
    } else if (left >= kClosingRecordSize && IsClosingRecordAt(p)) {
      EndRun(sink);
      sink(Entry{Entry::Kind::kClosing, offset_ + pos, kClosingRecordSize, p});
      pos += kClosingRecordSize;
    } else {
      if (run_length_ == 0) run_start_ = offset_ + pos;
      ++run_length_;
      ++pos;
    }
  }
  offset_ += pos;
  if (at_end) EndRun(sink);
  return pos;
}

}  // namespace dayfile

#endif  // DAYFILE_RECORD_READER_H_
