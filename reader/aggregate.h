// SPDX-License-Identifier: MIT
// Aggregates of day files, computed where the bytes are: one pass over the
// sources, in parts on every core, into buckets of a width W on the stored
// clock (a bucket holds the times t with floor(t / W) * W as its start, so
// day buckets start at the stored clock's midnight) × host × kind for mark
// records, × host for closing records: count, exact sums, least and
// greatest value of each value field, least and greatest time. Damage is
// counted by runs and bytes in the buckets the span around it reaches.
//
//   day::StatsOptions options;
//   options.every_ms = 3600000;
//   std::vector<day::StatsRow> rows =
//       day::ComputeStats(day::ExpandSources({"logs/"}), options, failed);
#ifndef READER_AGGREGATE_H_
#define READER_AGGREGATE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/time_rule.h"
#include "reader/int128.h"
#include "reader/read_in_parts.h"
#include "reader/selection.h"
#include "reader/sources.h"
#include "reader/status.h"

namespace day {

// Which entries a row aggregates.
enum class StatsRecord { kMark, kClosing, kDamage };

// The most value fields a record has (a closing record's five).
constexpr std::size_t kStatsValues = 5;

struct StatsRow {
  // The folder its day files lie in; empty where hosts are not told apart.
  std::string host;
  // The bucket's first time; kNoTime for the bucket of records with no
  // time, and for the one bucket of the whole range (every_ms 0).
  std::int64_t bucket_ms = kNoTime;
  StatsRecord record = StatsRecord::kMark;
  // A mark row's kind letter where kinds are told apart, else 0.
  char kind = 0;
  // Records; for a damage row 0.
  std::uint64_t count = 0;
  // Of value1 to value4 (marks) or value5 (closings); a damage row has none.
  Int128 sum[kStatsValues] = {};
  std::int32_t min[kStatsValues] = {};
  std::int32_t max[kStatsValues] = {};
  // The least and greatest time among the records; kNoTime where none has
  // a time.
  std::int64_t first_time_ms = kNoTime, last_time_ms = kNoTime;
  // A damage row's runs (of unrecognised bytes, and an incomplete record at
  // a file's end) and their bytes.
  std::uint64_t damage_runs = 0, damage_bytes = 0;

  std::size_t values() const {
    return record == StatsRecord::kMark      ? 4
           : record == StatsRecord::kClosing ? 5
                                             : 0;
  }
};

struct StatsOptions {
  // The buckets' width in milliseconds; 0: one bucket for the whole range.
  std::int64_t every_ms = 0;
  // What rows are told apart by, besides the bucket and the record type.
  bool by_kind = true, by_host = true;
  // The records counted: its time window, record types and kinds. A damaged
  // run is counted where the span from the time of the record before it in
  // its file to the time of the record after it (unbounded on a side where
  // there is none, or it has no time) overlaps the window; record types
  // without damage leave it out.
  Selection selection;
  // Threads and part sizes; parts are read mapped.
  PartsOptions parts;
};

// Rows in order of host, bucket (no time first), record type (marks by
// kind letter, closings, damage); a bucket with nothing in it has no row.
// A damaged run counts in the bucket of the record before it in its file
// and of the record after it, and in every bucket between them that holds
// records, each where the window reaches it; where one of them is missing
// or has no time, in the other's bucket alone, and where neither has a
// time, in the bucket of no time. Each source that cannot be read is said
// through `failed` in its turn, with what was read of it counted.
std::vector<StatsRow> ComputeStats(
    const std::vector<Source>& sources, const StatsOptions& options,
    const std::function<void(const Source&, const Status&)>& failed);

// A width as people write it: "500ms", "10s", "1m", "10m", "1h", "1d", "2w"
// or a bare number of milliseconds. False for anything else, zero, or more
// than a stored time can span.
bool ParseWidth(const std::string& text, std::int64_t& every_ms);

// A sum as decimal digits.
std::string Int128Text(Int128 value);

}  // namespace day

#endif  // READER_AGGREGATE_H_
