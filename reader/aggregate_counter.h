// SPDX-License-Identifier: MIT
// The aggregates' per-record part (reader/aggregate.h): what one part of a
// file counts, as the scanner's sink, inline; and where a damaged run
// counts. Only aggregate.cc, which merges the parts, includes it.
#ifndef READER_AGGREGATE_COUNTER_H_
#define READER_AGGREGATE_COUNTER_H_

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/coding.h"
#include "format/records.h"
#include "format/time_rule.h"
#include "reader/aggregate.h"
#include "reader/scanner.h"
#include "reader/selection.h"
#include "reader/time_text.h"

namespace day {
namespace aggregate_detail {

constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// Mark rows by kind letter (or one for all kinds), then closings.
constexpr int kClosingSlot = 5;
constexpr int kSlots = 6;
constexpr char kSlotLetters[kClosingSlot] = {kKindA, kKindB, kKindM, kKindT,
                                             kKindX};

// A framed mark's kind byte is one of the five letters; a table, since the
// kinds of records in a row vary, and a branch per letter would be
// mispredicted at most of them.
struct SlotTable {
  std::uint8_t slot[256] = {};
  constexpr SlotTable() {
    for (int i = 0; i < kClosingSlot; ++i) {
      slot[static_cast<unsigned char>(kSlotLetters[i])] =
          static_cast<std::uint8_t>(i);
    }
  }
};
constexpr SlotTable kSlotOf;

struct Acc {
  std::uint64_t count = 0;
  // The sums: `part` takes each record's values, in 64 bits (which hold
  // the sum of 2^32 values of 32 bits), and goes into `whole` before it
  // could overflow.
  std::int64_t part[kStatsValues] = {};
  Int128 whole[kStatsValues] = {};
  std::int32_t min[kStatsValues];
  std::int32_t max[kStatsValues];
  std::int64_t first = kMost, last = kLeast;

  Acc() {
    std::fill(std::begin(min), std::end(min),
              std::numeric_limits<std::int32_t>::max());
    std::fill(std::begin(max), std::end(max),
              std::numeric_limits<std::int32_t>::min());
  }
  template <std::size_t kCount>
  void Add(const std::uint8_t* values, std::int64_t time) {
    static_assert(kCount >= 4, "the first four values are taken at once");
    AddFour(values);
    for (std::size_t i = 4; i < kCount; ++i) {
      const std::int32_t v = DecodeFixed32(values + 4 * i);
      part[i] += v;
      min[i] = std::min(min[i], v);
      max[i] = std::max(max[i], v);
    }
    // The bucket of no time keeps these too; its rows show none.
    first = std::min(first, time);
    last = std::max(last, time);
    if ((++count & 0xffffffffu) == 0) Spill();
  }
  // The first four values, side by side where the processor can: the
  // per-record work is most of what an aggregate costs beyond the scan.
  void AddFour(const std::uint8_t* values) {
#if defined(__SSE2__)
    // The fields are little-endian, as the lanes are.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    auto* low = reinterpret_cast<__m128i*>(min);
    auto* high = reinterpret_cast<__m128i*>(max);
    const __m128i least = _mm_loadu_si128(low);
    const __m128i below = _mm_cmplt_epi32(v, least);
    _mm_storeu_si128(low, _mm_or_si128(_mm_and_si128(below, v),
                                       _mm_andnot_si128(below, least)));
    const __m128i most = _mm_loadu_si128(high);
    const __m128i above = _mm_cmpgt_epi32(v, most);
    _mm_storeu_si128(high, _mm_or_si128(_mm_and_si128(above, v),
                                        _mm_andnot_si128(above, most)));
    // Widened to 64 bits by their signs.
    const __m128i sign = _mm_srai_epi32(v, 31);
    auto* sums = reinterpret_cast<__m128i*>(part);
    _mm_storeu_si128(sums, _mm_add_epi64(_mm_loadu_si128(sums),
                                         _mm_unpacklo_epi32(v, sign)));
    _mm_storeu_si128(sums + 1, _mm_add_epi64(_mm_loadu_si128(sums + 1),
                                             _mm_unpackhi_epi32(v, sign)));
#else
    for (std::size_t i = 0; i < 4; ++i) {
      const std::int32_t v = DecodeFixed32(values + 4 * i);
      part[i] += v;
      min[i] = std::min(min[i], v);
      max[i] = std::max(max[i], v);
    }
#endif
  }
  void Spill() {
    for (std::size_t i = 0; i < kStatsValues; ++i) {
      whole[i] += part[i];
      part[i] = 0;
    }
  }
  Int128 sum(std::size_t i) const { return whole[i] + part[i]; }
  void Merge(const Acc& other) {
    count += other.count;
    for (std::size_t i = 0; i < kStatsValues; ++i) {
      whole[i] += other.sum(i);
      min[i] = std::min(min[i], other.min[i]);
      max[i] = std::max(max[i], other.max[i]);
    }
    first = std::min(first, other.first);
    last = std::max(last, other.last);
  }
};

struct Bucket {
  Acc acc[kSlots];
  // Whether any slot holds records.
  bool used() const {
    for (const Acc& a : acc) {
      if (a.count != 0) return true;
    }
    return false;
  }
  std::uint64_t damage_runs = 0, damage_bytes = 0;

  void Merge(const Bucket& other) {
    for (int slot = 0; slot < kSlots; ++slot) {
      if (other.acc[slot].count != 0) acc[slot].Merge(other.acc[slot]);
    }
    damage_runs += other.damage_runs;
    damage_bytes += other.damage_bytes;
  }
};

// A damaged run still waiting for the record after it.
struct Pending {
  bool has_before;      // a record lies before it
  std::int64_t before;  // that record's time (it may have none)
  std::uint64_t bytes;
};

// The buckets a damaged run counts in.
struct RunRange {
  bool untimed;
  std::int64_t lo, hi;  // bucket keys
  std::uint64_t bytes;
};

inline std::int64_t KeyOf(std::int64_t time, std::int64_t every) {
  if (every == 0) return 0;
  std::int64_t key = 0, rest = 0;
  FloorDivide(time, every, key, rest);
  return key;
}

// A bucket's first time, where a time can say it: the bucket of the least
// times may start before them.
inline std::int64_t StartOf(std::int64_t key, std::int64_t every) {
  const Int128 start = static_cast<Int128>(key) * every;
  return start <= kNoTime ? kNoTime + 1 : static_cast<std::int64_t>(start);
}

// Which buckets a run between records at `before` and `after` reaches;
// false where its span lies outside the window of `selection`. The span is
// unbounded on a side with no record, or whose record has no time (it says
// nothing of where the run lies), as the window's rule for damage has it.
inline bool RangeOf(bool has_before, std::int64_t before, bool has_after,
                    std::int64_t after, const Selection& selection,
                    std::int64_t every, std::uint64_t bytes, RunRange& range) {
  const std::int64_t first = selection.first_time();
  const std::int64_t last = selection.last_time();
  if (first > last) return false;
  range.bytes = bytes;
  range.untimed = false;
  std::int64_t lo = 0, hi = 0;
  if (has_before && has_after) {
    lo = std::min(before, after);
    hi = std::max(before, after);
    if (hi < first || lo > last) return false;
  } else if (has_before) {
    if (before > last) return false;
    lo = hi = before;
  } else if (has_after) {
    if (after < first) return false;
    lo = hi = after;
  } else {
    range.untimed = every != 0;
    range.lo = range.hi = 0;
    return true;
  }
  range.lo = KeyOf(lo, every);
  range.hi = KeyOf(hi, every);
  return true;
}

// One part's counts (or one stream's), made on a pool thread.
class Counter {
 public:
  explicit Counter(const StatsOptions& options)
      : selection_(options.selection),
        all_(options.selection.selects_all()),
        every_(options.every_ms),
        by_kind_(options.by_kind),
        keeps_unrecognised_(options.selection.Keeps(EntryType::kUnrecognised)),
        keeps_incomplete_(options.selection.Keeps(EntryType::kIncomplete)) {}

  void Reset() {
    buckets.clear();
    untimed = Bucket();
    has_untimed = false;
    has_first = false;
    first = last = 0;
    leading.clear();
    pending.clear();
    resolved.clear();
    current_ = nullptr;
    current_lo_ = kMost;
    current_hi_ = kLeast;
  }

  void operator()(const Entry& entry) {
    switch (entry.type) {
      case EntryType::kMark: {
        const std::int64_t time = MarkTimeAt(entry.bytes);
        Saw(time);
        if (!all_ && !selection_.AcceptsRecord(entry, time)) return;
        const int slot =
            by_kind_ ? kSlotOf.slot[entry.bytes[mark_layout::kKind]] : 0;
        Bucket& bucket = At(time);
        bucket.acc[slot].Add<mark_layout::kValueCount>(
            entry.bytes + mark_layout::kValues, time);
        return;
      }
      case EntryType::kClosing: {
        const std::int64_t time = ClosingTimeAt(entry.bytes);
        Saw(time);
        if (!all_ && !selection_.AcceptsRecord(entry, time)) return;
        Bucket& bucket = At(time);
        bucket.acc[kClosingSlot].Add<closing_layout::kValueCount>(
            entry.bytes + closing_layout::kValues, time);
        return;
      }
      case EntryType::kUnrecognised:
        if (keeps_unrecognised_)
          pending.push_back({has_first, last, entry.length});
        return;
      case EntryType::kIncomplete:
        if (keeps_incomplete_)
          pending.push_back({has_first, last, entry.length});
        return;
    }
  }

  // What the part found; the merge reads it.
  std::map<std::int64_t, Bucket> buckets;
  Bucket untimed;
  bool has_untimed = false;
  // The times of the first and last record of the part, in file order.
  bool has_first = false;
  std::int64_t first = 0, last = 0;
  // Runs before the part's first record: the time after each.
  std::vector<std::pair<std::int64_t, std::uint64_t>> leading;
  // Runs after its last record.
  std::vector<Pending> pending;
  std::vector<RunRange> resolved;

 private:
  // A record: what damage before it waits for, and the record before what
  // comes.
  void Saw(std::int64_t time) {
    if (!pending.empty()) Settle(time);
    if (!has_first) {
      has_first = true;
      first = time;
    }
    last = time;
  }

  void Settle(std::int64_t after) {
    for (const Pending& run : pending) {
      if (!run.has_before) {
        leading.emplace_back(after, run.bytes);
        continue;
      }
      RunRange range;
      if (RangeOf(run.before != kNoTime, run.before, after != kNoTime, after,
                  selection_, every_, run.bytes, range)) {
        resolved.push_back(range);
      }
    }
    pending.clear();
  }

  Bucket& At(std::int64_t time) {
    if (time >= current_lo_ && time <= current_hi_) return *current_;
    if (time == kNoTime) {
      // Apart even in one bucket for the whole range, which is given them
      // at the end without their times.
      current_lo_ = current_hi_ = kNoTime;
      has_untimed = true;
      current_ = &untimed;
    } else if (every_ == 0) {
      current_lo_ = kNoTime + 1;
      current_hi_ = kMost;
      current_ = &buckets[0];
    } else {
      const std::int64_t key = KeyOf(time, every_);
      const Int128 start = static_cast<Int128>(key) * every_;
      current_lo_ = std::max<std::int64_t>(
          kNoTime + 1,
          static_cast<std::int64_t>(std::max<Int128>(start, kLeast)));
      const Int128 end = start + every_ - 1;
      current_hi_ = end > kMost ? kMost : static_cast<std::int64_t>(end);
      current_ = &buckets[key];
    }
    return *current_;
  }

  const Selection selection_;
  const bool all_;  // the selection keeps every entry
  const std::int64_t every_;
  const bool by_kind_;
  const bool keeps_unrecognised_, keeps_incomplete_;
  Bucket* current_ = nullptr;
  std::int64_t current_lo_ = kMost, current_hi_ = kLeast;
};

}  // namespace aggregate_detail
}  // namespace day

#endif  // READER_AGGREGATE_COUNTER_H_
