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
#include "sqlite/interrupt.h"
#include "sqlite/plan.h"
#include "sqlite/schema.h"
#include "sqlite/vtab.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

constexpr Table kTable = Table::kStats;

// Parts as large as daycat's quiet formats read: little comes of many bytes.
constexpr std::uint64_t kPartBytes = std::uint64_t{8} << 20;

struct Cursor {
  ~Cursor() {
    sqlite3_value_free(source);
    sqlite3_value_free(every);
  }
  sqlite3_vtab_cursor base;  // first: SQLite sees this
  VTab* vtab = nullptr;
  sqlite3_value* source = nullptr;  // as given, for the hidden columns
  sqlite3_value* every = nullptr;
  InterruptCheck interrupt;
  std::vector<day::StatsRow> rows;
  std::size_t at = 0;
};

int Open(sqlite3_vtab* base, sqlite3_vtab_cursor** out) {
  auto* cursor = new Cursor();
  cursor->vtab = reinterpret_cast<VTab*>(base);
  cursor->interrupt.Attach(cursor->vtab->db);
  *out = &cursor->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* base) {
  delete reinterpret_cast<Cursor*>(base);
  return SQLITE_OK;
}

int Fail(Cursor* cursor, const std::string& message) {
  SetError(&cursor->vtab->base, std::string(NameOf(kTable)) + ": " + message);
  return SQLITE_ERROR;
}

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

int Filter(sqlite3_vtab_cursor* base, int idx_num, const char*, int argc,
           sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  cursor->rows.clear();
  cursor->at = 0;
  sqlite3_value_free(cursor->source);
  sqlite3_value_free(cursor->every);
  cursor->source = cursor->every = nullptr;
  if ((idx_num & kNoSource) != 0 || argc < 1) {
    return Fail(cursor,
                "needs a source: the path of a day file or folder, as in "
                "SELECT * FROM dayfile_stats('PATH', 3600000)");
  }
  cursor->source = sqlite3_value_dup(argv[0]);
  std::string path;
  std::string error;
  if (!SourceOf(kTable, argv[0], path, error)) {
    SetError(&cursor->vtab->base, error);
    return SQLITE_ERROR;
  }
  const bool every_given = (idx_num & kStatsEveryGiven) != 0;
  const int operands_end = every_given ? argc - 1 : argc;
  day::StatsOptions options;
  if (every_given) {
    cursor->every = sqlite3_value_dup(argv[argc - 1]);
    const Value every = ValueOf(argv[argc - 1]);
    if (every.type == Value::kInteger && every.integer >= 0) {
      options.every_ms = every.integer;
    } else if (every.type != Value::kNull) {
      return Fail(cursor,
                  "every_ms must be a whole number of milliseconds, 0 or more "
                  "(0 or NULL: one bucket for the whole range)");
    }
  }
  std::vector<Value> operands;
  for (int i = 1; i < operands_end; ++i) {
    Value value = ValueOf(argv[i]);
    const int op = (idx_num >> (kOpBits * (i - 1))) & ((1 << kOpBits) - 1);
    if (op == kKindIn) {
      // An IN handed over whole: its values, not the list itself.
      sqlite3_value* v = nullptr;
      for (int rc = sqlite3_vtab_in_first(argv[i], &v); rc == SQLITE_OK && v;
           rc = sqlite3_vtab_in_next(argv[i], &v)) {
        value.list.push_back(ValueOf(v));
      }
    }
    operands.push_back(std::move(value));
  }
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
  // The sources as every front end expands them; a file named "-" is that
  // file, and anything but a regular file is refused, since a scan of it
  // might never end.
  std::vector<day::Source> sources;
  if (path == "-") {
    sources.emplace_back("./-", day::Status(), day::HostOf("./-"));
  } else {
    day::ExpandSource(path, sources);
  }
  for (const day::Source& source : sources) {
    std::uint64_t size = 0;
    if (!source.status.ok())
      return Fail(cursor, path + ": " + source.status.message());
    if (!day::IsRegularFile(source.path, size)) {
      return Fail(cursor, source.path + ": not a regular file");
    }
  }
  options.parts.threads = day::AvailableCores();
  options.parts.part_bytes = kPartBytes;
  // Asked between parts on this thread only: the connection is busy here.
  const std::thread::id own = std::this_thread::get_id();
  bool interrupted = false;
  options.parts.stop = [cursor, own, &interrupted] {
    if (std::this_thread::get_id() != own) return false;
    if (!interrupted) interrupted = cursor->interrupt.Interrupted();
    return interrupted;
  };
  std::string failure;
  cursor->rows = day::ComputeStats(
      sources, options,
      [&failure](const day::Source& source, const day::Status& status) {
        if (failure.empty()) failure = source.path + ": " + status.message();
      });
  if (interrupted) {
    cursor->rows.clear();
    return SQLITE_INTERRUPT;
  }
  if (!failure.empty()) {
    cursor->rows.clear();
    return Fail(cursor, failure);
  }
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<Cursor*>(base)->at;
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  return cursor->at >= cursor->rows.size();
}

void ResultTimeMs(sqlite3_context* context, std::int64_t time_ms) {
  if (time_ms == day::kNoTime) {
    sqlite3_result_null(context);
  } else {
    sqlite3_result_int64(context, time_ms);
  }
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

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  auto* cursor = reinterpret_cast<Cursor*>(base);
  const day::StatsRow& row = cursor->rows[cursor->at];
  const bool damage = row.record == day::StatsRecord::kDamage;
  switch (column) {
    case stats::kHost:
      sqlite3_result_text(context, row.host.data(),
                          static_cast<int>(row.host.size()), SQLITE_TRANSIENT);
      return SQLITE_OK;
    case stats::kBucketMs:
      ResultTimeMs(context, row.bucket_ms);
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
      ResultTimeMs(context, row.first_time_ms);
      return SQLITE_OK;
    case stats::kLastTimeMs:
      ResultTimeMs(context, row.last_time_ms);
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
      sqlite3_value* given =
          column == stats::kSource ? cursor->source : cursor->every;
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

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(base)->at);
  return SQLITE_OK;
}

}  // namespace

void SetStatsCursorMethods(sqlite3_module& module) {
  module.xOpen = Open;
  module.xClose = Close;
  module.xFilter = Filter;
  module.xNext = Next;
  module.xEof = Eof;
  module.xColumn = Column;
  module.xRowid = Rowid;
}

}  // namespace daysql
