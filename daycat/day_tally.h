// SPDX-License-Identifier: MIT
// What --summary shows of a file, counted where the scan finds each entry:
// inline, with no call per record, since a summary reads every record of
// the file and shows only these few numbers.
#ifndef DAYCAT_DAY_TALLY_H_
#define DAYCAT_DAY_TALLY_H_

#include <cstdint>

#include "record_reader.h"
#include "records.h"
#include "time_rule.h"

namespace daycat {

struct DayTally {
  std::uint64_t marks_by_letter[26] = {};  // a framed mark's kind is a letter
  std::uint64_t closing = 0;
  std::uint64_t unrecognised_bytes = 0;
  std::uint64_t incomplete_bytes = 0;
  bool has_time = false;
  std::int64_t first = 0, last = 0;  // in file order

  void Add(const dayfile::Entry& entry) {
    switch (entry.kind) {
      case dayfile::Entry::Kind::kMark:
        ++marks_by_letter[entry.bytes[dayfile::mark_layout::kKind] - 'A'];
        Time(dayfile::MarkTimeAt(entry.bytes));
        return;
      case dayfile::Entry::Kind::kClosing:
        ++closing;
        Time(dayfile::ClosingTimeAt(entry.bytes));
        return;
      case dayfile::Entry::Kind::kIncomplete:
        incomplete_bytes += entry.length;
        return;
      case dayfile::Entry::Kind::kUnrecognised:
        unrecognised_bytes += entry.length;
        return;
    }
  }

  std::uint64_t marks(char letter) const { return marks_by_letter[letter - 'A']; }

 private:
  void Time(std::int64_t time) {
    if (time == dayfile::kNoTime) return;
    if (!has_time) first = time;
    has_time = true;
    last = time;
  }
};

}  // namespace daycat

#endif  // DAYCAT_DAY_TALLY_H_
