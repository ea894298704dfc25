// SPDX-License-Identifier: MIT
#include "sqlite/tables.h"

#include <memory>

#include "sqlite/cursor.h"
#include "sqlite/module.h"
#include "sqlite/schema.h"
#include "sqlite/stats_table.h"
#include "sqlite/vtab.h"

SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

// The tables of entries: one module, planned as plan.h says alone.
const TableModule kEntries("('PATH')", SetCursorMethods);

}  // namespace

int RegisterTables(sqlite3* db, char** error) {
  auto connection = std::make_shared<Connection>();
  for (const Table table : {Table::kMarks, Table::kClosings, Table::kDamage}) {
    const int rc = RegisterModule(db, table, kEntries, connection, error);
    if (rc != SQLITE_OK) return rc;
  }
  return RegisterStatsTable(db, connection, error);
}

}  // namespace daysql
