// SPDX-License-Identifier: MIT
// What the stored times of a file's records say about it, learnt in file
// order: their range and whether they ascend. A file whose times ascend
// can be looked up and split by time; one whose clock stepped back cannot.
#ifndef READER_TIME_RANGE_H_
#define READER_TIME_RANGE_H_

#include <algorithm>
#include <cstdint>

#include "format/records.h"
#include "reader/scanner.h"

namespace day {

// The stored time of a record entry; kNoTime for damage and for a record
// that holds no time.
inline std::int64_t EntryTime(const Entry& entry) {
  switch (entry.type) {
    case EntryType::kMark:
      return MarkTimeAt(entry.bytes);
    case EntryType::kClosing:
      return ClosingTimeAt(entry.bytes);
    default:
      return kNoTime;
  }
}

struct TimeRange {
  bool has_time = false;  // some record holds a time
  std::int64_t lowest = 0, highest = 0;
  // The times never go down in file order; records with no time aside.
  bool ascending = true;
  std::int64_t last = 0;
  // Records with no time.
  std::uint64_t untimed = 0;

  // The time of the next record in file order.
  void Add(std::int64_t time) {
    if (time == kNoTime) {
      ++untimed;
      return;
    }
    if (has_time) {
      ascending = ascending && time >= last;
      lowest = std::min(lowest, time);
      highest = std::max(highest, time);
    } else {
      lowest = highest = time;
    }
    has_time = true;
    last = time;
  }
  // A sink for the reader: records only.
  void operator()(const Entry& entry) {
    if (IsRecord(entry.type)) Add(EntryTime(entry));
  }
};

}  // namespace day

#endif  // READER_TIME_RANGE_H_
