// SPDX-License-Identifier: MIT
// Framing: a byte stream read back from day files, cut into entries. The
// writers never read; this is for the tools. Decoding a record once framed
// is the format's (format/records.h).
//
// Framing: at each position a mark record is recognised when its 35 bytes
// hold "BON" at the start, a kind letter at its place and "EON" at the end;
// a closing record when its 40 bytes start with "EOE" "BOT" and end with
// "EOT" "EOF". Any other byte is unrecognised; a run of them is one entry,
// and scanning goes on at the next byte, so a reader picks up the next whole
// record after foreign content, a torn record or a truncated tail.
//
// At the end of the stream, bytes that could still become a record (a
// proper prefix of one: the tags so far match, and the kind byte is a kind
// letter if it is there) are an incomplete entry instead: on a file that is
// being written they are the record in flight.
#ifndef READER_SCANNER_H_
#define READER_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "format/coding.h"
#include "format/records.h"
#include "format/time_rule.h"

namespace day {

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

// Every record starts with one of these two bytes, so a search for them
// skips what can hold no record.
constexpr unsigned char kMarkFirst =
    static_cast<unsigned char>(mark_layout::kBegin[0]);
constexpr unsigned char kClosingFirst =
    static_cast<unsigned char>(closing_layout::kBegin1[0]);

// The first position in [from, to) whose byte could start a record, or `to`.
// Many bytes at a time: damage is mostly long runs (zeros a crash left
// behind), and they should cost no more than reading them.
inline std::size_t NextRecordStart(const std::uint8_t* bytes, std::size_t from,
                                   std::size_t to) {
  std::size_t pos = from;
#if defined(__SSE2__)
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kMarkFirst));
  const __m128i closing = _mm_set1_epi8(static_cast<char>(kClosingFirst));
  auto hits = [&](std::size_t at) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return _mm_or_si128(_mm_cmpeq_epi8(v, mark), _mm_cmpeq_epi8(v, closing));
  };
  while (pos + 64 <= to) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(hits(pos), hits(pos + 16)),
                     _mm_or_si128(hits(pos + 32), hits(pos + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    pos += 64;
  }
  while (pos + 16 <= to) {
    const int mask = _mm_movemask_epi8(hits(pos));
    if (mask != 0)
      return pos + static_cast<std::size_t>(
                       __builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (pos + 8 <= to) {
    std::uint64_t word;
    std::memcpy(&word, bytes + pos, 8);
    const std::uint64_t a = word ^ (kOnes * kMarkFirst);
    const std::uint64_t b = word ^ (kOnes * kClosingFirst);
    // Nonzero exactly when some byte of a or b is zero.
    if ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHighs) break;
    pos += 8;
  }
#endif
  while (pos < to && bytes[pos] != kMarkFirst && bytes[pos] != kClosingFirst) {
    ++pos;
  }
  return pos;
}

// True when the `size` bytes could be the first bytes of a mark record
// (`mark`) or of a closing record: every fixed byte among them matches.
bool IsPrefixOf(const std::uint8_t* bytes, std::size_t size, bool mark);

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
  constexpr std::uint64_t kBegin = TagWord(L::kBegin1) | TagWord(L::kBegin2)
                                                             << 24;
  constexpr std::uint64_t kEnd = TagWord(L::kEnd1) | TagWord(L::kEnd2) << 24;
  return (Word64(bytes + L::kBeginTag1) & 0xffffffffffff) == kBegin &&
         (Word64(bytes + L::kEndTag1 - 2) >> 16) == kEnd;
}

// The `size` bytes (fewer than a whole mark record) could be the first
// bytes of one.
inline bool IsMarkPrefix(const std::uint8_t* bytes, std::size_t size) {
  return scan_detail::IsPrefixOf(bytes, size, true);
}
// The `size` bytes (fewer than a whole closing record) could be the first
// bytes of one.
inline bool IsClosingPrefix(const std::uint8_t* bytes, std::size_t size) {
  return scan_detail::IsPrefixOf(bytes, size, false);
}

// One thing found in a stream. Records are handed over undecoded, since
// some readers only frame: decode `bytes` with the functions above.
// What an entry is: a whole record of either layout, a run of bytes that
// are no record, or a record cut short at the end of the stream. (Not to be
// confused with a mark record's kind letter.)
enum class EntryType { kMark, kClosing, kUnrecognised, kIncomplete };

struct Entry {
  EntryType type;
  std::uint64_t offset;  // from the start of the stream
  std::uint64_t length;  // 35, 40, or the length of the run
  // The record, valid during the call; the bytes of an incomplete entry;
  // null for an unrecognised run.
  const std::uint8_t* bytes;
  // For damage read through a selection that asks for them
  // (Selection::SetDamageTimes): the times of the records either side of
  // it in its file, kNoTime where there is none or it has no time.
  std::int64_t time_before_ms = kNoTime;
  std::int64_t time_after_ms = kNoTime;
  // For an incomplete entry: the size of the record it could become.
  std::uint64_t whole_length() const {
    return bytes != nullptr && length < kMarkRecordSize &&
                   bytes[0] == scan_detail::kMarkFirst
               ? kMarkRecordSize
               : kClosingRecordSize;
  }
};

inline bool IsRecord(EntryType type) {
  return type == EntryType::kMark || type == EntryType::kClosing;
}

// How far a call of RecordScanner::Scan may decide.
enum class ScanEnd {
  kMore,          // more bytes follow: leave what they could change undecided
  kForNow,        // no more bytes yet: decide all but a record still in flight,
                  // and report a pending unrecognised run
  kFinal,         // the stream ends: decide everything, a record in flight is
                  // an incomplete entry
  kBeforeRecord,  // a whole record follows that nothing before it reaches
                  // over (a resynchronisation point): decide everything,
                  // and what could have begun a record is unrecognised
};

// Frames a stream fed in blocks of any size. Memory stays constant: the
// caller keeps the undecided tail of each block (at most one record's worth)
// and offers it again, followed by more bytes.
class RecordScanner {
 public:
  // The longest tail that Scan can leave undecided.
  static constexpr std::size_t kMaxPending = kClosingRecordSize - 1;

  // `offset`: where in the stream the first byte offered lies.
  explicit RecordScanner(std::uint64_t offset = 0) : offset_(offset) {}

  // Scans `bytes`, which continue the stream right after what earlier calls
  // consumed. Calls sink(const Entry&) for each entry decided and returns how
  // many bytes were consumed; the rest must be offered again. An
  // unrecognised run is reported once it ends, so it may span calls.
  template <typename Sink>
  std::size_t Scan(const std::uint8_t* bytes, std::size_t size, ScanEnd end,
                   Sink&& sink);
  template <typename Sink>
  std::size_t Scan(const std::uint8_t* bytes, std::size_t size, bool at_end,
                   Sink&& sink) {
    return Scan(bytes, size, at_end ? ScanEnd::kFinal : ScanEnd::kMore, sink);
  }

  // Stream offset of the first byte not yet consumed.
  std::uint64_t offset() const { return offset_; }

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
  const Entry entry = {EntryType::kUnrecognised, run_start_, run_length_,
                       nullptr};
  run_length_ = 0;
  sink(entry);
}

template <typename Sink>
std::size_t RecordScanner::Scan(const std::uint8_t* bytes, std::size_t size,
                                ScanEnd end, Sink&& sink) {
  // Every position with room for a closing record is decided here; the
  // last few, at the end of the stream, below.
  const std::size_t stop = size < kMaxPending ? 0 : size - kMaxPending;
  std::size_t pos = 0;
  while (pos < stop) {
    const std::uint8_t* p = bytes + pos;
#if defined(__GNUC__)
    // Scanning is bound by memory: ask for what comes a little later, since
    // the hardware's own prefetching stops at each page boundary.
    if (size - pos > kPrefetchDistance)
      __builtin_prefetch(p + kPrefetchDistance);
#endif
    // Each kind of record gets an entry of its own, fixed at compile time, so
    // a sink that ignores records costs nothing per record.
    if (IsMarkRecordAt(p)) {
      EndRun(sink);
      sink(Entry{EntryType::kMark, offset_ + pos, kMarkRecordSize, p});
      pos += kMarkRecordSize;
    } else if (IsClosingRecordAt(p)) {
      EndRun(sink);
      sink(Entry{EntryType::kClosing, offset_ + pos, kClosingRecordSize, p});
      pos += kClosingRecordSize;
    } else {
      if (run_length_ == 0) run_start_ = offset_ + pos;
      const std::size_t next =
          scan_detail::NextRecordStart(bytes, pos + 1, stop);
      run_length_ += next - pos;
      pos = next;
    }
  }
  if (end != ScanEnd::kMore) {
    // Fewer than a closing record's bytes are left at each position here.
    while (pos < size) {
      const std::uint8_t* p = bytes + pos;
      const std::size_t left = size - pos;
      if (left >= kMarkRecordSize && IsMarkRecordAt(p)) {
        EndRun(sink);
        sink(Entry{EntryType::kMark, offset_ + pos, kMarkRecordSize, p});
        pos += kMarkRecordSize;
      } else if (end != ScanEnd::kBeforeRecord &&
                 ((left < kMarkRecordSize && IsMarkPrefix(p, left)) ||
                  IsClosingPrefix(p, left))) {
        break;  // a record in flight: everything after it belongs to it
      } else {
        if (run_length_ == 0) run_start_ = offset_ + pos;
        ++run_length_;
        ++pos;
      }
    }
    EndRun(sink);
    if (end == ScanEnd::kFinal && pos < size) {
      sink(Entry{EntryType::kIncomplete, offset_ + pos, size - pos,
                 bytes + pos});
      pos = size;
    }
  }
  offset_ += pos;
  return pos;
}

}  // namespace day

#endif  // READER_SCANNER_H_
