// SPDX-License-Identifier: MIT
// A scan of one source: the files it names, read in batches of entries
// that SQLite then asks the columns of.
#ifndef SQLITE_CURSOR_H_
#define SQLITE_CURSOR_H_

#include <sqlite3ext.h>

namespace daysql {

// Fills in the cursor's methods of `module`: xOpen, xClose, xFilter,
// xNext, xEof, xColumn and xRowid.
void SetCursorMethods(sqlite3_module& module);

}  // namespace daysql

#endif  // SQLITE_CURSOR_H_
