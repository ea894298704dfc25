// SPDX-License-Identifier: MIT
// How a scan is planned: from the constraints xBestIndex is offered to the
// arguments xFilter is handed, and from those to the scan itself. Pure
// functions over plain values, so that every bound's edge can be tried
// without SQLite.
//
// What xBestIndex tells xFilter:
//
//   argv[0]    the source: the path of a day file or folder.
//   argv[1..]  one value per operation the scan makes use of, in the order
//              of idxNum's operations.
//   idxNum     bits 0-27: up to seven operations, four bits each (an Op,
//              the first in the lowest bits); bit 30 (kNoSource): no
//              source was offered, so argv is empty and xFilter refuses the
//              plan (it is costed beyond any plan with a source, so SQLite
//              takes it only when there is none).
//   idxStr     what EXPLAIN QUERY PLAN shows: "source", then each
//              operation ("source kind IN host= time_ms>= time_ms<=", and on
//              damage "time_after_ms>= time_before_ms<": bounds on the times
//              either side of a run, as time operations).
//
// SQLite checks every row again (no constraint but the source is omitted):
// an operation only lets the scan skip what cannot match.
#ifndef SQLITE_PLAN_H_
#define SQLITE_PLAN_H_

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sqlite/schema.h"

namespace daysql {

enum Op : int {
  kTimeEq = 1,
  kTimeGt,
  kTimeGe,
  kTimeLt,
  kTimeLe,
  kKindEq,
  kKindIn,
  kHostEq,
  kHostIn
};

constexpr int kOpBits = 4;
constexpr int kMaxOps = 7;
constexpr int kNoSource = 1 << 30;

// A constraint as xBestIndex is offered it.
struct Constraint {
  enum Compare { kEq, kGt, kGe, kLt, kLe, kOther };
  int column = 0;
  Compare compare = kOther;
  bool usable = false;
  bool binary = true;       // compared by the BINARY collation
  bool whole_list = false;  // an IN whose whole list can be handed over
};

// What xBestIndex answers.
struct IndexPlan {
  // False: no plan with these constraints (the source is given, but by
  // something not known yet): SQLITE_CONSTRAINT, another plan gives it.
  bool usable = true;
  // Per constraint: its argument's number (1 for the source), 0 for none.
  std::vector<int> argument;
  int source = -1;  // the constraint that gives the source, omitted
  std::vector<int> whole_lists;  // constraints whose IN list is handed over
  int idx_num = 0;
  std::string idx_str;
  double rows = 0;
};

IndexPlan PlanIndex(Table table, const std::vector<Constraint>& constraints);

// A value as SQLite hands it over.
struct Value {
  enum Type { kNull, kInteger, kReal, kText, kBlob };
  Type type = kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;        // of a text or blob
  std::vector<Value> list;  // of an IN handed over whole
};

// Which entries the scan can skip. Times are bounds inclusive of both.
struct ScanPlan {
  bool empty = false;    // nothing can match: read nothing
  bool bounded = false;  // by time, which leaves out records without one
  std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  bool kinds_given = false;
  std::uint32_t kinds = 0;  // Selection::LetterBit of each kind kept
  bool hosts_given = false;
  std::vector<std::string> hosts;  // the hosts kept, sorted, each once

  // Whether a file of `host` can hold a row that matches.
  bool KeepsHost(const std::string& host) const;
};

// From idxNum and xFilter's arguments after the source.
ScanPlan PlanScan(int idx_num, const std::vector<Value>& operands);

// The path the source argument names: a text, or a blob as a path's bytes.
// False with why not: NULL, a number, or a NUL byte inside.
bool SourcePath(const Value& value, std::string& path, std::string& why);

}  // namespace daysql

#endif  // SQLITE_PLAN_H_
