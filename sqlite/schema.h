// SPDX-License-Identifier: MIT
// The tables as SQLite sees them: their names, their columns (in a table
// of entries, the host, the name of the folder a file lies in, after the
// visible ones; the source, the function's argument, and what else is
// hidden last), and the numbers the constraints and values are found by.
#ifndef SQLITE_SCHEMA_H_
#define SQLITE_SCHEMA_H_

namespace daysql {

enum class Table { kMarks, kClosings, kDamage, kStats };

namespace marks {
enum { kFile, kOffset, kNumber, kTimeMs, kTime, kKind, kValue1 };
enum { kHost = 10, kSource };
}  // namespace marks
namespace closings {
enum { kFile, kOffset, kTimeMs, kTime, kValue1 };
enum { kHost = 9, kSource };
}  // namespace closings
namespace damage {
enum { kFile, kOffset, kLength, kIncomplete, kTimeBeforeMs, kTimeAfterMs };
enum { kHost = 6, kSource };
}  // namespace damage

// The aggregates: a row per host, bucket, record type and kind.
namespace stats {
enum {
  kHost,
  kBucketMs,
  kBucket,
  kRecord,
  kKind,
  kCount,
  kSum1,
  kMin1 = kSum1 + 5,
  kMax1 = kMin1 + 5,
  kFirstTimeMs = kMax1 + 5,
  kLastTimeMs,
  kDamageRuns,
  kDamageBytes,
  kSource,
  kEveryMs
};
}

struct TableInfo {
  const char* name;
  const char* schema;  // for sqlite3_declare_vtab
  int source_column;
  int time_column;  // -1: none
  int kind_column;  // -1: none
  int host_column;  // -1: none
  // Damage's times of the records either side: a lower bound on the one
  // after and an upper bound on the one before are the window's (-1: none).
  int before_column = -1;
  int after_column = -1;
};

const TableInfo& InfoOf(Table table);
inline const char* NameOf(Table table) { return InfoOf(table).name; }

}  // namespace daysql

#endif  // SQLITE_SCHEMA_H_
