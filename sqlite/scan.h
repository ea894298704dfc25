// SPDX-License-Identifier: MIT
// What the scans of every table share: the cursor SQLite holds, the source
// argument as xFilter is handed it, and the methods SQLite calls a cursor
// by, each passed on to the table's own cursor.
#ifndef SQLITE_SCAN_H_
#define SQLITE_SCAN_H_

#include <sqlite3ext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sqlite/interrupt.h"
#include "sqlite/plan.h"
#include "sqlite/vtab.h"

namespace daysql {

struct ScanCursor {
  ScanCursor() = default;
  ScanCursor(const ScanCursor&) = delete;
  ScanCursor& operator=(const ScanCursor&) = delete;
  ~ScanCursor();

  // Sets the table's error to "NAME: message"; SQLITE_ERROR.
  int Fail(const std::string& message);

  // xFilter's first argument, the source: kept as given for the hidden
  // column, and the path it names. Without one, the error says how a
  // query gives it, as in `example`.
  int TakeSource(int idx_num, int argc, sqlite3_value** argv,
                 const std::string& example, std::string& path);

  sqlite3_vtab_cursor base;  // first: SQLite sees this
  VTab* vtab = nullptr;
  sqlite3_value* source = nullptr;  // as given, for the hidden column
  InterruptCheck interrupt;
};

// The `count` values after the source that idxNum's operations take, an IN
// handed over whole as its list of values.
std::vector<Value> OperandsOf(int idx_num, sqlite3_value** operands, int count);

// A time in milliseconds, or as text; NULL for none.
void ResultTime(sqlite3_context* context, std::int64_t time_ms, bool text);

// The cursor SQLite hands back: ScanCursor's first member is what it holds.
template <typename Cursor>
Cursor* CursorOf(sqlite3_vtab_cursor* base) {
  return static_cast<Cursor*>(reinterpret_cast<ScanCursor*>(base));
}

// Fills in xOpen, xClose, xFilter, xNext, xEof, xColumn and xRowid of
// `module` for `Cursor`: a ScanCursor with Filter(idx_num, argc, argv),
// Next(), Eof(), Column(context, column) and Rowid().
template <typename Cursor>
void SetScanMethods(sqlite3_module& module) {
  module.xOpen = [](sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    auto* cursor = new Cursor();
    cursor->vtab = reinterpret_cast<VTab*>(vtab);
    cursor->interrupt.Attach(cursor->vtab->db);
    *out = &cursor->base;
    return SQLITE_OK;
  };
  module.xClose = [](sqlite3_vtab_cursor* base) {
    delete CursorOf<Cursor>(base);
    return SQLITE_OK;
  };
  module.xFilter = [](sqlite3_vtab_cursor* base, int idx_num, const char*,
                      int argc, sqlite3_value** argv) {
    return CursorOf<Cursor>(base)->Filter(idx_num, argc, argv);
  };
  module.xNext = [](sqlite3_vtab_cursor* base) {
    return CursorOf<Cursor>(base)->Next();
  };
  module.xEof = [](sqlite3_vtab_cursor* base) {
    return CursorOf<Cursor>(base)->Eof() ? 1 : 0;
  };
  module.xColumn = [](sqlite3_vtab_cursor* base, sqlite3_context* context,
                      int column) {
    return CursorOf<Cursor>(base)->Column(context, column);
  };
  module.xRowid = [](sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = CursorOf<Cursor>(base)->Rowid();
    return SQLITE_OK;
  };
}

}  // namespace daysql

#endif  // SQLITE_SCAN_H_
