// SPDX-License-Identifier: MIT
#include "sqlite/schema.h"

namespace daysql {

namespace {

// Maps each table to the columns it declares to SQLite and to the numbers of those that
// constraints are matched on. The numbers count from 0 in the order of the declaration, hidden
// columns included, so a column moved in the SQL must move in the enums of schema.h too: in
// dayfile_marks, host is 10 and source 11. For dayfile_stats the time column is bucket_ms.
constexpr TableInfo kTables[] = {
    {"dayfile_marks",
     "CREATE TABLE x(file TEXT, offset INTEGER, number INTEGER, time_ms "
     "INTEGER, time TEXT, kind TEXT, value1 INTEGER, value2 INTEGER, value3 "
     "INTEGER, value4 INTEGER, "
     "host TEXT, "
     "source HIDDEN)",
     marks::kSource, marks::kTimeMs, marks::kKind, marks::kHost},
    {"dayfile_closings",
     "CREATE TABLE x(file TEXT, offset INTEGER, time_ms INTEGER, time TEXT, "
     "value1 INTEGER, value2 INTEGER, value3 INTEGER, value4 INTEGER, value5 "
     "INTEGER, "
     "host TEXT, "
     "source HIDDEN)",
     closings::kSource, closings::kTimeMs, -1, closings::kHost},
    {"dayfile_damage",
     "CREATE TABLE x(file TEXT, offset INTEGER, length INTEGER, incomplete "
     "INTEGER, "
     "time_before_ms INTEGER, time_after_ms INTEGER, "
     "host TEXT, "
     "source HIDDEN)",
     damage::kSource, -1, -1, damage::kHost, damage::kTimeBeforeMs,
     damage::kTimeAfterMs},
    {"dayfile_stats",
     "CREATE TABLE x(host TEXT, bucket_ms INTEGER, bucket TEXT, record TEXT, "
     "kind TEXT, count INTEGER, sum_value1 INTEGER, sum_value2 INTEGER, "
     "sum_value3 INTEGER, sum_value4 INTEGER, sum_value5 INTEGER, min_value1 "
     "INTEGER, min_value2 INTEGER, min_value3 INTEGER, min_value4 INTEGER, "
     "min_value5 INTEGER, max_value1 INTEGER, max_value2 INTEGER, max_value3 "
     "INTEGER, max_value4 INTEGER, max_value5 INTEGER, first_time_ms INTEGER, "
     "last_time_ms INTEGER, damage_runs INTEGER, damage_bytes INTEGER, source "
     "HIDDEN, every_ms HIDDEN)",
     stats::kSource, stats::kBucketMs, stats::kKind, -1},
};

}  // namespace

// The enum's value is the index, unchecked, so kTables must keep the order of Table: kDamage is 2
// and must find the third row.
const TableInfo& InfoOf(Table table) {
  return kTables[static_cast<int>(table)];
}

}  // namespace daysql
