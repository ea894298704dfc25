// SPDX-License-Identifier: MIT
// dayfile_stats' scan: the whole answer is computed in xFilter (the rows
// are few: one per bucket, host and kind) and then handed out row by row.
// Constraints on bucket_ms become a window of whole buckets, so the rows
// kept are those the whole read gives; kind = and kind IN keep those
// kinds' marks only.
#include "sqlite/stats_cursor.h"

#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "format/time_rule.h"
#include "reader/aggregate.h"
#include "reader/input.h"
#include "reader/sources.h"
#include "reader/time_text.h"
#include "sqlite/plan.h"
#include "sqlite/scan.h"
#include "sqlite/schema.h"
#include "sqlite/source.h"
#include "sqlite/vtab.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

// Parts as large as daycat's quiet formats read: little comes of many bytes.
constexpr std::uint64_t kPartBytes = std::uint64_t{8} << 20;

struct Cursor : ScanCursor {
  ~Cursor() { sqlite3_value_free(every); }

  int Filter(int idx_num, int argc, sqlite3_value** argv);
  int Next() {
    ++at;
    return SQLITE_OK;
  }
  bool Eof() const { return at >= rows.size(); }
  int Column(sqlite3_context* context, int column);
  sqlite3_int64 Rowid() const { return static_cast<sqlite3_int64>(at); }

  sqlite3_value* every = nullptr;  // as given, for its hidden column
  std::vector<day::StatsRow> rows;
  std::size_t at = 0;
};

// The window of whole buckets that bucket_ms in [lowest, highest] keeps.
void SetBucketWindow(const ScanPlan& plan, std::int64_t every,
                     day::Selection& selection) {
  if (!plan.bounded) return;
  std::int64_t key = 0, rest = 0;
  day::FloorDivide(plan.lowest, every, key, rest);
  const day::Int128 since =
      static_cast<day::Int128>(key + (rest != 0 ? 1 : 0)) * every;
  if (since > std::numeric_limits<std::int64_t>::max()) {
    selection.SetSinceAfterAll();
  } else if (since > day::kNoTime) {
    selection.SetSince(static_cast<std::int64_t>(since));
  } else {
    selection.SetSince(day::kNoTime + 1);
  }
  day::FloorDivide(plan.highest, every, key, rest);
  const day::Int128 until = (static_cast<day::Int128>(key) + 1) * every;
  if (until > std::numeric_limits<std::int64_t>::max()) {
    selection.SetUntilAfterAll();
  } else {
    selection.SetUntil(static_cast<std::int64_t>(until));
  }
}

int Cursor::Filter(int idx_num, int argc, sqlite3_value** argv) {
  rows.clear();
  at = 0;
  sqlite3_value_free(every);
  every = nullptr;
  std::string path;
  const int rc =
      TakeSource(idx_num, argc, argv,
                 "SELECT * FROM dayfile_stats('PATH', 3600000)", path);
  if (rc != SQLITE_OK) return rc;
  const bool every_given = (idx_num & kStatsEveryGiven) != 0;
  const int operands_end = every_given ? argc - 1 : argc;
  day::StatsOptions options;
  if (every_given) {
    every = sqlite3_value_dup(argv[argc - 1]);
    const Value width = ValueOf(argv[argc - 1]);
    if (width.type == Value::kInteger && width.integer >= 0) {
      options.every_ms = width.integer;
    } else if (width.type != Value::kNull) {
      return Fail(
          "every_ms must be a whole number of milliseconds, 0 or more "
          "(0 or NULL: one bucket for the whole range)");
    }
  }
  const std::vector<Value> operands =
      OperandsOf(idx_num, argv + 1, operands_end - 1);
  const ScanPlan plan = PlanScan(idx_num & ~kStatsEveryGiven, operands);
  // Rows of the whole range have no bucket_ms: a bound on it keeps none.
  if (plan.empty || (plan.bounded && options.every_ms == 0)) return SQLITE_OK;
  if (options.every_ms != 0) {
    SetBucketWindow(plan, options.every_ms, options.selection);
  }
  if (plan.kinds_given) {
    options.selection.KeepOnly({day::EntryType::kMark});
    options.selection.SetKinds(plan.kinds);
  }
  // The sources as the other tables expand them; anything but a regular
  // file is refused, since a scan of it might never end.
  std::vector<day::Source> sources;
  const day::Status expanded = daysql::ExpandSource(path, sources);
  if (!expanded.ok()) return Fail(path + ": " + expanded.message());
  for (day::Source& found : sources) {
    // A file named "-", never the host's standard input.
    if (found.path == "-") found.path = "./-";
    std::uint64_t size = 0;
    if (!day::IsRegularFile(found.path, size)) {
      return Fail(found.path + ": not a regular file");
    }
  }
  options.parts.threads = day::AvailableCores();
  options.parts.part_bytes = kPartBytes;
  // Asked between parts on this thread only: the connection is busy here.
  const std::thread::id own = std::this_thread::get_id();
  bool interrupted = false;
  options.parts.stop = [this, own, &interrupted] {
    if (std::this_thread::get_id() != own) return false;
    if (!interrupted) interrupted = interrupt.Interrupted();
    return interrupted;
  };
  std::string failure;
  rows = day::ComputeStats(
      sources, options,
      [&failure](const day::Source& file, const day::Status& status) {
        if (failure.empty()) failure = file.path + ": " + status.message();
      });
  if (interrupted) {
    rows.clear();
    return SQLITE_INTERRUPT;
  }
  if (!failure.empty()) {
    rows.clear();
    return Fail(failure);
  }
  return SQLITE_OK;
}

// An exact sum where it fits in SQLite's integers; beyond them, the
// nearest REAL, as SQLite's own total() gives.
void ResultSum(sqlite3_context* context, day::Int128 sum) {
  if (sum >= std::numeric_limits<sqlite3_int64>::min() &&
      sum <= std::numeric_limits<sqlite3_int64>::max()) {
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(sum));
  } else {
    sqlite3_result_double(context, static_cast<double>(sum));
  }
}

int Cursor::Column(sqlite3_context* context, int column) {
  const day::StatsRow& row = rows[at];
  const bool damage = row.record == day::StatsRecord::kDamage;
  switch (column) {
    case stats::kHost:
      sqlite3_result_text(context, row.host.data(),
                          static_cast<int>(row.host.size()), SQLITE_TRANSIENT);
      return SQLITE_OK;
    case stats::kBucketMs:
      ResultTime(context, row.bucket_ms, false);
      return SQLITE_OK;
    case stats::kBucket: {
      char text[day::kMaxTimeText];
      const std::size_t size = day::FormatTime(row.bucket_ms, text);
      if (size == 0) {
        sqlite3_result_null(context);
      } else {
        sqlite3_result_text(context, text, static_cast<int>(size),
                            SQLITE_TRANSIENT);
      }
      return SQLITE_OK;
    }
    case stats::kRecord:
      sqlite3_result_text(context,
                          damage                                  ? "damage"
                          : row.record == day::StatsRecord::kMark ? "mark"
                                                                  : "closing",
                          -1, SQLITE_STATIC);
      return SQLITE_OK;
    case stats::kKind:
      if (row.kind == 0) {
        sqlite3_result_null(context);
      } else {
        sqlite3_result_text(context, &row.kind, 1, SQLITE_TRANSIENT);
      }
      return SQLITE_OK;
    case stats::kCount:
      if (damage) {
        sqlite3_result_null(context);
      } else {
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(row.count));
      }
      return SQLITE_OK;
    case stats::kFirstTimeMs:
      ResultTime(context, row.first_time_ms, false);
      return SQLITE_OK;
    case stats::kLastTimeMs:
      ResultTime(context, row.last_time_ms, false);
      return SQLITE_OK;
    case stats::kDamageRuns:
    case stats::kDamageBytes:
      if (!damage) {
        sqlite3_result_null(context);
      } else {
        sqlite3_result_int64(
            context, static_cast<sqlite3_int64>(column == stats::kDamageRuns
                                                    ? row.damage_runs
                                                    : row.damage_bytes));
      }
      return SQLITE_OK;
    case stats::kSource:
    case stats::kEveryMs: {
      sqlite3_value* given = column == stats::kSource ? source : every;
      if (given == nullptr) {
        sqlite3_result_null(context);
      } else {
        sqlite3_result_value(context, given);
      }
      return SQLITE_OK;
    }
    default:
      break;
  }
  // The value columns: sum, min and max of value1 to value5.
  const int value = (column - stats::kSum1) % 5;
  const int what = (column - stats::kSum1) / 5;
  if (static_cast<std::size_t>(value) >= row.values()) {
    sqlite3_result_null(context);
  } else if (what == 0) {
    ResultSum(context, row.sum[value]);
  } else {
    sqlite3_result_int(context, what == 1 ? row.min[value] : row.max[value]);
  }
  return SQLITE_OK;
}

}  // namespace

void SetStatsCursorMethods(sqlite3_module& module) {
  SetScanMethods<Cursor>(module);
}

}  // namespace daysql
