// SPDX-License-Identifier: MIT
// The SQLite extension's entry point, named after its file (dayfile.so:
// sqlite3_dayfile_init), so that `.load dayfile` and load_extension(path)
// need no entry point named.
#include <sqlite3ext.h>

#include "sqlite/tables.h"

SQLITE_EXTENSION_INIT1

extern "C" __attribute__((visibility("default"))) int sqlite3_dayfile_init(
    sqlite3* db, char** error, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return daysql::RegisterTables(db, error);
}
