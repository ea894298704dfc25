// SPDX-License-Identifier: MIT
// What the charts show of a time range [since, until): the mark records'
// counts and values per bucket of `every_ms` and kind (the engine's
// aggregates, day::ComputeStats), the closing records, and the damaged
// runs that lie between records of the range (a run counts where the span
// from the time of the record before it to the time of the record after
// it, unbounded where there is none, overlaps the range), each with where
// it lies. Each file is read on every core; what a file gave is kept by its
// identity, so that a closed day file is not read again, and the listing
// of a growing one is read on from where it ended.
#ifndef DAYCAT_SERVE_AGGREGATE_H_
#define DAYCAT_SERVE_AGGREGATE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "format/time_rule.h"
#include "reader/aggregate.h"
#include "reader/sources.h"

namespace daycat {

constexpr int kValueFields = 4;
constexpr int kClosingValues = 5;

struct MarkCell {
  std::uint64_t count = 0;
  day::Int128 sum[kValueFields] = {};
  std::int32_t min[kValueFields] = {};
  std::int32_t max[kValueFields] = {};
  void Merge(const MarkCell& other);
};

struct ClosingRow {
  std::int64_t time_ms;
  std::int32_t values[kClosingValues];
};

struct DamageRun {
  std::uint64_t offset = 0, length = 0;
  bool incomplete = false;
  // day::kNoTime where there is no such record in the file.
  std::int64_t time_before = day::kNoTime, time_after = day::kNoTime;
  // Unbounded on a side with no record; times that go back make a span
  // all the same, the one between them.
  bool Overlaps(std::int64_t since, std::int64_t until) const {
    const bool before = time_before != day::kNoTime;
    const bool after = time_after != day::kNoTime;
    if (before && after) {
      return std::min(time_before, time_after) < until &&
             std::max(time_before, time_after) >= since;
    }
    if (before) return time_before < until;
    if (after) return time_after >= since;
    return true;
  }
};

// What one file (or one part of it) holds for one range and width.
struct FileStats {
  std::map<std::pair<std::int64_t, char>, MarkCell> marks;  // bucket, kind
  std::uint64_t mark_count = 0;
  std::uint64_t closing_count = 0;
  std::vector<ClosingRow> closings;  // the first kMostRows
  std::vector<DamageRun> damage;     // the first kMostDamage
  std::uint64_t damage_dropped = 0;
  std::int64_t latest = day::kNoTime;  // the latest time in the range
  // The times of the first and last record with a time, in file order.
  std::int64_t first_time = day::kNoTime, last_time = day::kNoTime;
  // Damage before the first timed record, and from the first after the
  // last one: their times before and after are the neighbours' to give.
  std::size_t lead = 0, tail = 0;
  std::uint64_t resume = 0;  // where a further read goes on
  bool live = false;         // changed just now: a tail may be in flight
  // How far the file was read, a record in flight included, and the bytes
  // just before that: a file written anew under the same identity is not
  // read on.
  std::uint64_t read_up_to = 0;
  std::string seen;
};

constexpr std::size_t kMostRows = 1000;
constexpr std::size_t kMostDamage = 100000;

struct StatsQuery {
  std::int64_t since = 0, until = 0, every_ms = 1000;
};

// One file's result with where it came from.
struct SourceStats {
  std::string path, host;
  std::shared_ptr<const FileStats> stats;
};

class Aggregates {
 public:
  explicit Aggregates(std::size_t threads) : threads_(threads) {}
  // The stats of each source (failed ones left out), in order.
  std::vector<SourceStats> Compute(const std::vector<day::Source>& sources,
                                   const StatsQuery& query);

 private:
  struct Kept;
  std::size_t threads_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Kept>> kept_;
};

// The round bucket width (1 s, 10 s, 1 min, 10 min, 1 h, 1 day, 10 days,
// ...) that cuts [since, until) into no more than `buckets`.
std::int64_t BucketWidth(std::int64_t since, std::int64_t until,
                         std::int64_t buckets);

}  // namespace daycat

#endif  // DAYCAT_SERVE_AGGREGATE_H_
