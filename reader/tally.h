// SPDX-License-Identifier: MIT
// A file's summary: its entries counted where the scan finds each one
// (inline, with no call per record, since a summary reads every record of
// the file and shows only these few numbers), and the text that shows it,
// the same from every front end.
#ifndef READER_TALLY_H_
#define READER_TALLY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/records.h"
#include "format/time_rule.h"
#include "reader/scanner.h"

namespace day {

struct Tally {
  std::uint64_t marks_by_letter[26] = {};  // a framed mark's kind is a letter
  std::uint64_t closing = 0;
  std::uint64_t unrecognised_bytes = 0;
  std::uint64_t incomplete_bytes = 0;
  bool has_time = false;
  std::int64_t first = 0, last = 0;  // in file order

  void operator()(const Entry& entry) { Add(entry); }
  void Add(const Entry& entry) {
    switch (entry.type) {
      case EntryType::kMark:
        ++marks_by_letter[entry.bytes[mark_layout::kKind] - 'A'];
        Time(MarkTimeAt(entry.bytes));
        return;
      case EntryType::kClosing:
        ++closing;
        Time(ClosingTimeAt(entry.bytes));
        return;
      case EntryType::kIncomplete:
        incomplete_bytes += entry.length;
        return;
      case EntryType::kUnrecognised:
        unrecognised_bytes += entry.length;
        return;
    }
  }

  // Adds the tally of what follows this one (the next file): counts add
  // up, the first time stays the first and the last becomes its last.
  void Merge(const Tally& next) {
    for (int i = 0; i < 26; ++i) marks_by_letter[i] += next.marks_by_letter[i];
    closing += next.closing;
    unrecognised_bytes += next.unrecognised_bytes;
    incomplete_bytes += next.incomplete_bytes;
    if (next.has_time) {
      if (!has_time) first = next.first;
      has_time = true;
      last = next.last;
    }
  }

  std::uint64_t marks(char letter) const {
    return marks_by_letter[letter - 'A'];
  }

 private:
  void Time(std::int64_t time) {
    if (time == kNoTime) return;
    if (!has_time) first = time;
    has_time = true;
    last = time;
  }
};

// The summary of one file as text, from `shown_name` (ShownName) on.
std::string SummaryText(std::string_view shown_name, const Tally& tally);

// The totals a summary of several files ends with: one per host where the
// files are of more than one ("h1: total of 2 files", in the order the
// hosts came), then one over them all where there is more than one file.
class SummaryTotals {
 public:
  // One file's tally, the files in order; `host` as Source::host has it.
  void Add(const std::string& host, const Tally& tally);
  // The totals' text; empty for one file or none.
  std::string Text() const;

 private:
  struct Total {
    std::string host;
    Tally tally;
    std::size_t files = 0;
  };
  Total all_;
  std::vector<Total> hosts_;  // few: looked along
};

}  // namespace day

#endif  // READER_TALLY_H_
