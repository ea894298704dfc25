// SPDX-License-Identifier: MIT
#include "sqlite/entry_columns.h"

#include <string>

#include "sqlite/scan.h"

// Turns one column number of one row into an SQLite result. Result first answers the columns that
// need no decoding, such as path, host, offset and source, then branches on the row's table. Marks
// and closings go through Decode, which keeps the last decoded record so that further columns of
// the same row reuse it. That cache is keyed by position in the batch alone, so Forget has to be
// called before positions are reused for a new batch.
SQLITE_EXTENSION_INIT3

namespace daysql {

namespace {

void ResultText(sqlite3_context* context, const std::string& text) {
  sqlite3_result_text(context, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void ResultMark(sqlite3_context* context, int column,
                const day::MarkRecord& mark) {
  switch (column) {
    case marks::kNumber:
      sqlite3_result_int(context, mark.number);
      break;
    case marks::kTimeMs:
    case marks::kTime:
      ResultTime(context, mark.time_ms, column == marks::kTime);
      break;
    case marks::kKind:
      // The kind is one char with no terminator after it, so the length 1 is passed explicitly.
      sqlite3_result_text(context, &mark.kind, 1, SQLITE_TRANSIENT);
      break;
    default:
      // Columns not named above index the values by their distance from kValue1: kValue1 + 2 reads
      // values[2]. A column outside that run must be answered before this switch.
      sqlite3_result_int(context, mark.values[column - marks::kValue1]);
  }
}

void ResultClosing(sqlite3_context* context, int column,
                   const day::ClosingRecord& closing) {
  switch (column) {
    case closings::kTimeMs:
    case closings::kTime:
      ResultTime(context, closing.time_ms, column == closings::kTime);
      break;
    default:
      sqlite3_result_int(context, closing.values[column - closings::kValue1]);
  }
}

void ResultDamage(sqlite3_context* context, int column,
                  const day::Entry& entry) {
  switch (column) {
    case damage::kLength:
      sqlite3_result_int64(context, static_cast<sqlite3_int64>(entry.length));
      break;
    case damage::kIncomplete:
      sqlite3_result_int(context, entry.type == day::EntryType::kIncomplete);
      break;
    case damage::kTimeBeforeMs:
    case damage::kTimeAfterMs:
      ResultTime(context,
                 column == damage::kTimeBeforeMs ? entry.time_before_ms
                                                 : entry.time_after_ms,
                 false);
      break;
    default:
      sqlite3_result_null(context);
  }
}

}  // namespace

void EntryColumns::Decode(const EntryRow& row) {
  // Three columns asked of the row at 5 decode it once: the first call sets decoded_ to 5, the
  // others return here.
  if (decoded_ == row.at) return;
  if (row.table == Table::kMarks) {
    mark_ = day::DecodeMarkRecord(row.entry.bytes);
  } else {
    closing_ = day::DecodeClosingRecord(row.entry.bytes);
  }
  decoded_ = row.at;
}

void EntryColumns::Result(sqlite3_context* context, int column,
                          const EntryRow& row) {
  const TableInfo& info = InfoOf(row.table);
  // Every table's first columns, and its hidden ones.
  if (column == 0) return ResultText(context, row.file.path);
  if (column == info.host_column) return ResultText(context, row.file.host);
  if (column == 1) {
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(row.entry.offset));
    return;
  }
  if (column == info.source_column) {
    // What the scan was called with, as it was given.
    sqlite3_result_value(context, row.source);
    return;
  }
  switch (row.table) {
    case Table::kMarks:
      Decode(row);
      ResultMark(context, column, mark_);
      break;
    case Table::kClosings:
      Decode(row);
      ResultClosing(context, column, closing_);
      break;
    case Table::kDamage:
      ResultDamage(context, column, row.entry);
      break;
    case Table::kStats:  // a cursor of its own (stats_cursor.cc)
      break;
  }
}

}  // namespace daysql
