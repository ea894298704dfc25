// SPDX-License-Identifier: MIT
// The module every table is: connected by its own name only, planned by
// plan.h, its cursor the table's own. What sets a table apart is said in a
// TableModule.
#ifndef SQLITE_MODULE_H_
#define SQLITE_MODULE_H_

#include <sqlite3ext.h>

#include <memory>
#include <vector>

#include "sqlite/plan.h"
#include "sqlite/schema.h"
#include "sqlite/vtab.h"

namespace daysql {

struct TableModule {
  // Fills in the cursor's methods (SetScanMethods, scan.h).
  using CursorMethods = void (*)(sqlite3_module& module);
  // The table's own part of xBestIndex, once the plan is usable and before
  // the source is looked at: it may refuse the plan (SQLITE_CONSTRAINT) or
  // amend it and `info`'s usage of the constraints.
  using AmendPlan = int (*)(const std::vector<Constraint>& constraints,
                            sqlite3_index_info* info, IndexPlan& plan);

  TableModule(const char* call_shown, CursorMethods cursor_methods,
              AmendPlan amend_plan = nullptr);

  // How a query calls it, after its name ("('PATH')"): shown when it is
  // used as anything but a table-valued function.
  const char* call;
  AmendPlan amend;
  sqlite3_module methods;
};

// Registers `table` on `db` as the eponymous table `module` makes,
// sharing `connection`. An SQLite result code; `error` says why on
// failure.
int RegisterModule(sqlite3* db, Table table, const TableModule& module,
                   const std::shared_ptr<Connection>& connection, char** error);

}  // namespace daysql

#endif  // SQLITE_MODULE_H_
