// SPDX-License-Identifier: MIT
// What a row of dayfile_marks, dayfile_closings or dayfile_damage hands
// SQLite: each of its columns (schema.h), from the entry, the file it is
// in and the scan's source.
#ifndef SQLITE_ENTRY_COLUMNS_H_
#define SQLITE_ENTRY_COLUMNS_H_

#include <sqlite3ext.h>

#include <cstddef>

#include "format/records.h"
#include "reader/scanner.h"
#include "reader/sources.h"
#include "sqlite/schema.h"

namespace daysql {

// The row shown.
struct EntryRow {
  Table table;
  const day::Source& file;  // its path and host
  std::size_t at;           // in the batch read, which it is decoded by
  const day::Entry& entry;
  sqlite3_value* source;  // what the scan was called with
};

// The record of the row shown, decoded once for all the columns asked of
// it.
class EntryColumns {
 public:
  // A new batch: what was decoded was of another row.
  void Forget() { decoded_ = kNone; }

  void Result(sqlite3_context* context, int column, const EntryRow& row);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void Decode(const EntryRow& row);

  std::size_t decoded_ = kNone;
  day::MarkRecord mark_ = {};
  day::ClosingRecord closing_ = {};
};

}  // namespace daysql

#endif  // SQLITE_ENTRY_COLUMNS_H_
