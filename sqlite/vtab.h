// SPDX-License-Identifier: MIT
// What the table and its cursors share: the table SQLite holds, the state
// of the connection, and the source argument as SQLite hands it over.
#ifndef SQLITE_VTAB_H_
#define SQLITE_VTAB_H_

#include <sqlite3ext.h>

#include <memory>
#include <string>

#include "sqlite/file_index.h"
#include "sqlite/plan.h"
#include "sqlite/schema.h"

namespace daysql {

struct TableModule;  // module.h

// What the connection keeps: one per table module, sharing one index.
struct Connection {
  FileIndex index;
};

struct VTab {
  sqlite3_vtab base;  // first: SQLite sees this
  Table table;
  const TableModule* module;  // what sets its table apart
  sqlite3* db;
  std::shared_ptr<Connection> connection;
};

void SetError(sqlite3_vtab* vtab, const std::string& message);

Value ValueOf(sqlite3_value* value);

// The path of the source `value` gives, or false with the message that
// says why it gives none.
bool SourceOf(Table table, sqlite3_value* value, std::string& path,
              std::string& error);

}  // namespace daysql

#endif  // SQLITE_VTAB_H_
