// SPDX-License-Identifier: MIT
// The SQLite extension's entry point, named after its file as SQLite
// derives it (libsqlite3_mod_dayfile.so: sqlite3_sqlitemoddayfile_init),
// so that `.load PATH` and load_extension(PATH) need no entry point named;
// and again for a copy named dayfile.so.
#include <sqlite3ext.h>

#include "sqlite/tables.h"

SQLITE_EXTENSION_INIT1

extern "C" {

__attribute__((visibility("default"))) int sqlite3_sqlitemoddayfile_init(
    sqlite3* db, char** error, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return daysql::RegisterTables(db, error);
}

__attribute__((visibility("default"))) int sqlite3_dayfile_init(
    sqlite3* db, char** error, const sqlite3_api_routines* api) {
  return sqlite3_sqlitemoddayfile_init(db, error, api);
}

}  // extern "C"
