// SPDX-License-Identifier: MIT
// The three table-valued functions over day files: dayfile_marks,
// dayfile_closings and dayfile_damage, each taking a day file or a folder.
#ifndef SQLITE_TABLES_H_
#define SQLITE_TABLES_H_

#include <sqlite3ext.h>

namespace daysql {

// Registers the three eponymous tables on `db`, with state of their own
// for this connection. An SQLite result code; `error` says why on failure.
int RegisterTables(sqlite3* db, char** error);

}  // namespace daysql

#endif  // SQLITE_TABLES_H_
