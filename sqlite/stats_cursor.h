// SPDX-License-Identifier: MIT
// The scan of dayfile_stats (stats_table.h): its cursor's methods.
#ifndef SQLITE_STATS_CURSOR_H_
#define SQLITE_STATS_CURSOR_H_

#include <sqlite3ext.h>

namespace daysql {

// idxNum's bit that says every_ms was given, as the last of xFilter's
// arguments.
constexpr int kStatsEveryGiven = 1 << 29;

// Fills in the cursor's methods of `module`: xOpen, xClose, xFilter,
// xNext, xEof, xColumn and xRowid.
void SetStatsCursorMethods(sqlite3_module& module);

}  // namespace daysql

#endif  // SQLITE_STATS_CURSOR_H_
