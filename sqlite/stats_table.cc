// SPDX-License-Identifier: MIT
// dayfile_stats as SQLite sees it: its module, and what its xBestIndex
// adds for the scan (stats_cursor.cc): the width of a bucket, every_ms.
#include "sqlite/stats_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sqlite/module.h"
#include "sqlite/plan.h"
#include "sqlite/schema.h"
#include "sqlite/stats_cursor.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

// every_ms, the function's second argument, handed to xFilter after the
// others; and the plan as it is shown, by this table's names.
int PlanEvery(const std::vector<Constraint>& constraints,
              sqlite3_index_info* info, IndexPlan& plan) {
  int every = -1;
  bool every_unusable = false;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint& c = constraints[i];
    if (c.column == stats::kEveryMs && c.compare == Constraint::kEq) {
      if (c.usable) {
        every = static_cast<int>(i);
      } else {
        every_unusable = true;
      }
    }
  }
  // The width is the function's argument: a plan without it while it is
  // given by something not known yet would read it as none.
  if (every < 0 && every_unusable) return SQLITE_CONSTRAINT;
  if (every >= 0 && plan.source >= 0) {
    const int arguments = std::max(
        0, *std::max_element(plan.argument.begin(), plan.argument.end()));
    plan.argument[static_cast<std::size_t>(every)] = arguments + 1;
    info->aConstraintUsage[every].omit = 1;
    plan.idx_num |= kStatsEveryGiven;
  }
  std::string& shown = plan.idx_str;
  for (std::size_t at = 0;
       (at = shown.find(" time_ms", at)) != std::string::npos; at += 10) {
    shown.replace(at, 8, " bucket_ms");
  }
  if ((plan.idx_num & kStatsEveryGiven) != 0) shown += " every_ms";
  return SQLITE_OK;
}

const TableModule kStats("('PATH', 3600000)", SetStatsCursorMethods, PlanEvery);

}  // namespace

int RegisterStatsTable(sqlite3* db,
                       const std::shared_ptr<Connection>& connection,
                       char** error) {
  return RegisterModule(db, Table::kStats, kStats, connection, error);
}

}  // namespace daysql
