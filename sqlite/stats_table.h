// SPDX-License-Identifier: MIT
// dayfile_stats(source, every_ms): the aggregates of the day files a source
// names (reader/aggregate.h), a row per host, bucket of every_ms
// milliseconds (none or 0: one bucket for the whole range), record type
// and kind, computed on every core where the bytes are.
#ifndef SQLITE_STATS_TABLE_H_
#define SQLITE_STATS_TABLE_H_

#include <sqlite3ext.h>

#include <memory>

#include "sqlite/vtab.h"

namespace daysql {

// Registers the eponymous table on `db`. An SQLite result code; `error`
// says why on failure.
int RegisterStatsTable(sqlite3* db,
                       const std::shared_ptr<Connection>& connection,
                       char** error);

}  // namespace daysql

#endif  // SQLITE_STATS_TABLE_H_
