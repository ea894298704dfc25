// SPDX-License-Identifier: MIT
#include "sqlite/scan.h"

#include <utility>

#include "format/time_rule.h"
#include "reader/time_text.h"
#include "sqlite/schema.h"

// Turns what SQLite hands a scan into plain values, and a scan's times back into SQL results.
// TakeSource comes first in a Filter: it drops the last source, checks the new one and keeps a
// copy for the hidden column. OperandsOf then reads the values behind it, guided by idxNum.
SQLITE_EXTENSION_INIT3

namespace daysql {

ScanCursor::~ScanCursor() { sqlite3_value_free(source); }

int ScanCursor::Fail(const std::string& message) {
  SetError(&vtab->base, std::string(NameOf(vtab->table)) + ": " + message);
  return SQLITE_ERROR;
}

int ScanCursor::TakeSource(int idx_num, int argc, sqlite3_value** argv,
                           const std::string& example, std::string& path) {
  // Freed here too, since SQLite may filter one cursor again and again; the null keeps the
  // destructor from freeing it twice after an early return.
  sqlite3_value_free(source);
  source = nullptr;
  if ((idx_num & kNoSource) != 0 || argc < 1) {
    return Fail("needs a source: the path of a day file or folder, as in " +
                example);
  }
  std::string error;
  if (!SourceOf(vtab->table, argv[0], path, error)) {
    SetError(&vtab->base, error);
    return SQLITE_ERROR;
  }
  // A copy, because SQLite's argv is valid only during the xFilter call.
  source = sqlite3_value_dup(argv[0]);
  return source == nullptr ? SQLITE_NOMEM : SQLITE_OK;
}

std::vector<Value> OperandsOf(int idx_num, sqlite3_value** operands,
                              int count) {
  std::vector<Value> values;
  for (int i = 0; i < count; ++i) {
    Value value = ValueOf(operands[i]);
    // Operand i's operation sits kOpBits * i bits up, so the second operand's is reached by
    // shifting out the first's.
    const int op = (idx_num >> (kOpBits * i)) & ((1 << kOpBits) - 1);
    if (op == kKindIn || op == kHostIn) {
      // An IN handed over whole: its values, not the list itself.
      sqlite3_value* v = nullptr;
      for (int rc = sqlite3_vtab_in_first(operands[i], &v);
           rc == SQLITE_OK && v; rc = sqlite3_vtab_in_next(operands[i], &v)) {
        value.list.push_back(ValueOf(v));
      }
    }
    values.push_back(std::move(value));
  }
  return values;
}

void ResultTime(sqlite3_context* context, std::int64_t time_ms, bool text) {
  if (time_ms == day::kNoTime) {
    sqlite3_result_null(context);
  } else if (!text) {
    sqlite3_result_int64(context, time_ms);
  } else {
    char shown[day::kMaxTimeText];
    const std::size_t size = day::FormatTime(time_ms, shown);
    // The text is in a local buffer, so SQLite must copy it before this returns.
    sqlite3_result_text(context, shown, static_cast<int>(size),
                        SQLITE_TRANSIENT);
  }
}

}  // namespace daysql
